/*
 * Runs the chord analysis for one song and writes the requested outputs that are missing or out of
 * date. File times are compared first, so an up-to-date song is skipped before its audio is
 * opened. Otherwise the song and any lyrics beside it become a document, the chord job runs once
 * on it, and each stale output is written from that single result. Problems are thrown as
 * exceptions and turned into a failed result at the end of the job, while trouble with the lyrics
 * only leaves a notice. Jobs running at once share a mutex around the PDF writer.
 */
#include "app/BatchJob.h"
#include "app/BatchErrors.h"
#include "app/ChordProText.h"
#include "app/JsonSummary.h"
#include "app/LabText.h"
#include "chart/ChordChart.h"
#include "document/ChordSymbol.h"
#include "document/DocumentFile.h"
#include "document/Harmony.h"
#include "document/LyricsImport.h"
#include "document/SafeWrite.h"
#include "engine/ChordProcessor.h"
#include "engine/SongSource.h"

#include <cerrno>
#include <stdexcept>

namespace BatchJob
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        // Carries a message as UTF-8 through what(), so whoever catches it must decode it with
        // fromUTF8 to keep the Chinese text and file names intact.
        struct Failure : std::runtime_error
        {
            explicit Failure (const juce::String& text) : std::runtime_error (text.toStdString()) {}
        };

        // Swaps the extension in the same folder: song.mp3 looks for song.lrc.
        juce::File lyricFile (const juce::File& audio)
        {
            return audio.withFileExtension ("lrc");
        }

        // What the job writes when an output cannot be replaced: the file and
        // the system's reason, or `fallback` when the writer gave none.
        [[noreturn]] void writeFailed (const juce::File& file, int errorNumber, const juce::String& fallback = {})
        {
            const auto reason = errorNumber != 0 ? BatchErrors::system (errorNumber)
                              : fallback.isNotEmpty() ? fallback : utf8 ("写入失败");
            throw Failure (utf8 ("无法写入 ") + file.getFullPathName() + utf8 ("：") + reason);
        }

        void writeText (const juce::File& file, const juce::String& text)
        {
            // Cleared first, because a successful call need not reset errno and a stale value
            // would be reported as the reason for this failure.
            errno = 0;
            if (! SafeWrite::replace (file, text))
                writeFailed (file, errno);
        }

        // A span counts as a chord when its label parses to a root of 0 or more. One such span is
        // enough, and an empty document has none.
        bool hasChord (const ChordDocument& document)
        {
            for (const auto& span : document.chords)
                if (ChordSymbol::parse (span.label).root >= 0)
                    return true;
            return false;
        }

        // Builds one tab-separated line of five fields, with the warning as a sixth when there is
        // one. A tempo of 0 or less and an unknown key are shown as "-", so the fields keep their
        // positions. A detected tempo of 98.46 prints as "98.5 BPM".
        juce::String recordLine (const juce::File& file, const ChordDocument& result)
        {
            int review = 0;
            for (const auto& span : result.chords)
                review += span.review ? 1 : 0;
            const auto key = Harmony::estimate (result);

            auto line = file.getFullPathName() + "\t" + juce::String (result.chords.size()) + utf8 (" 段\t")
                      + juce::String (review) + utf8 (" 段需复核\t")
                      + (result.detectedBpm > 0.0 ? juce::String (result.detectedBpm, 1) : juce::String ("-")) + " BPM\t"
                      + (key.isEmpty() ? juce::String ("-") : key);
            if (result.warning.isNotEmpty())
                line << "\t" << result.warning;
            return line;
        }
    }

    // The order matters to run(), which keeps its stamps and write flags in lists parallel to this
    // one and matches them by index.
    std::vector<BatchOutputs::Kind> wantedKinds (const BatchOptions::Options& o)
    {
        std::vector<BatchOutputs::Kind> kinds { BatchOutputs::analysis };
        if (o.midi)     kinds.push_back (BatchOutputs::midi);
        if (o.pdf)      kinds.push_back (BatchOutputs::pdf);
        if (o.lab)      kinds.push_back (BatchOutputs::lab);
        if (o.chordpro) kinds.push_back (BatchOutputs::chordpro);
        if (o.json)     kinds.push_back (BatchOutputs::json);
        return kinds;
    }

    // The result starts as failed and changes only on the skip path or after the last output
    // succeeded. Exceptions derived from std::exception end up in `error` instead of reaching the
    // caller.
    Result run (const BatchInputs::Input& input, const BatchOutputs::Target& target,
                const BatchOptions::Options& options, Shared& shared)
    {
        Result r;
        const auto& file = input.file;
        try
        {
            if (input.problem.isNotEmpty())
                throw Failure (input.problem);
            if (const auto why = BatchErrors::unreadable (file); why.isNotEmpty())
                throw Failure (why);

            // The outputs that are missing or older than the song (or its lyrics).
            const auto kinds = wantedKinds (options);
            // The later of the song's and the lyrics' times counts as the input time. If the song
            // dates from Monday, its outputs from Tuesday and the lyrics from Wednesday, the
            // outputs are stale although the audio did not change.
            auto inputTime = BatchOutputs::stamp (file).modified;
            const auto lyrics = lyricFile (file);
            if (const auto l = BatchOutputs::stamp (lyrics); l.exists)
                inputTime = std::max (inputTime, l.modified);
            std::vector<BatchOutputs::Stamp> stamps;
            for (auto kind : kinds)
                stamps.push_back (BatchOutputs::stamp (target.file (kind)));
            const auto write = BatchOutputs::toWrite (inputTime, stamps, options.force);
            // One stale output is enough to run the analysis, since each output is made from its
            // result. The flags are used again below, so outputs still up to date are left alone.
            if (std::find (write.begin(), write.end(), true) == write.end())
            {
                r.status = Status::skipped;
                return r;
            }

            // The song as the app loads it, with its lyrics when a file of
            // them lies beside it.
            const auto opened = SongSource::open (file);
            // A null reader with a positive length has a refusal that is shown as it is; otherwise
            // BatchErrors words the message from the file and the refusal.
            if (opened.reader == nullptr)
                throw Failure (opened.length > 0 ? opened.refusal : BatchErrors::notOpened (file, opened.refusal));
            auto copy = SongSource::freshDocument (file, opened.length, 120.0);
            if (lyrics.existsAsFile())
            {
                const auto read = LyricsImport::read (lyrics);
                if (read.outcome == LyricsImport::Outcome::ok)
                {
                    copy.lyrics = ChordDocument::parseLyrics (read.lyrics, copy.duration);
                    // Title and artist from the lyrics replace those of the fresh document only
                    // when present, so a lyric file without them erases nothing.
                    if (read.title.isNotEmpty())  copy.title = read.title;
                    if (read.artist.isNotEmpty()) copy.artist = read.artist;
                }
                else
                {
                    // Unreadable lyrics do not stop the job. The notice stays in the result even
                    // if a later step fails.
                    r.notice = lyrics.getFullPathName() + utf8 ("：") + LyricsImport::message (read) + utf8 ("（未使用歌词）");
                }
            }

            std::vector<float> peaks;
            // The job's interface asks for these two, but nothing here reads the progress or sets
            // `cancel`, so the job runs to its end.
            std::atomic<float> progress { 0.0f };
            std::atomic<bool> cancel { false };
            auto result = ChordProcessor::chordJobResult (copy, peaks, progress, cancel, [] (const juce::String&) {});
            peaks = {};

            // As the app saves and prints: the capo and transposition travel
            // with the document; MIDI and the chart use the detected tempo.
            result.capoFret = options.capo;
            result.displayTranspose = options.transpose;
            // A separate copy keeps the detected tempo out of the document that is saved. MIDI,
            // PDF and ChordPro are written from `atTempo`; the analysis file, LAB and JSON from
            // `result`. With no detected tempo the two have the same bpm.
            auto atTempo = result;
            if (result.detectedBpm > 0.0)
                atTempo.bpm = result.detectedBpm;

            // Created only after the analysis, so a song that fails earlier leaves no empty folder
            // behind.
            if (! target.folder.isDirectory())
            {
                const auto made = target.folder.createDirectory();
                if (made.failed())
                    throw Failure (utf8 ("无法创建目录 ") + target.folder.getFullPathName() + utf8 ("：") + made.getErrorMessage());
            }

            // One output that cannot be written does not keep the others back.
            juce::StringArray failures;
            for (size_t i = 0; i < kinds.size(); ++i)
            {
                if (! write[i])
                    continue;
                const auto out = target.file (kinds[i]);
                // Only Failure is caught per output. Another exception leaves the loop, goes to
                // the outer handler and stops the remaining outputs.
                try
                {
                switch (kinds[i])
                {
                    case BatchOutputs::analysis:
                        errno = 0;
                        if (! DocumentFile::write (result, out))
                            writeFailed (out, errno);
                        break;
                    case BatchOutputs::midi:
                        // Throwing here skips only the MIDI file, but the song as a whole is still
                        // reported as failed.
                        if (! hasChord (result))
                            throw Failure (utf8 ("没有可导出的和弦：整首都是 N（无和弦），未写 MIDI 文件。"));
                        errno = 0;
                        if (! atTempo.midi (out, false, 1, options.transpose, 3))
                            writeFailed (out, errno);
                        break;
                    case BatchOutputs::pdf:
                    {
                        // The braces of this case end the lock's scope, so other jobs wait only
                        // while the PDF is written, not for the outputs that follow.
                        std::lock_guard<std::mutex> lock (shared.chart);
                        juce::String error;
                        errno = 0;
                        if (! ChordChart::writePdf (atTempo, out, options.transpose, error))
                            writeFailed (out, errno, error);
                        break;
                    }
                    case BatchOutputs::lab:      writeText (out, LabText::write (result, options.transpose, options.capo)); break;
                    case BatchOutputs::chordpro: writeText (out, ChordProText::write (atTempo, options.transpose, options.capo)); break;
                    case BatchOutputs::json:     writeText (out, JsonSummary::write (result, options.transpose, options.capo)); break;
                    case BatchOutputs::kindCount: break;
                }
                }
                catch (const Failure& f)
                {
                    failures.add (juce::String::fromUTF8 (f.what()));
                }
            }
            // Outputs written before this point stay on disk. A later run without `force` then
            // writes only those that are missing or older than the input.
            if (! failures.isEmpty())
                throw Failure (failures.joinIntoString (utf8 ("；")));

            r.status = Status::analysed;
            r.audioSeconds = result.duration;
            r.record = recordLine (file, result);
        }
        catch (const std::exception& e)
        {
            r.status = Status::failed;
            r.error = juce::String::fromUTF8 (e.what());
            if (r.error.isEmpty())
                r.error = utf8 ("分析失败。");
        }
        return r;
    }
}
