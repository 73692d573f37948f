/*
 * Takes one song from its path to its finished outputs and reports what happened in a Result. It
 * first compares file times and recorded options to see which outputs are out of date, and returns
 * early when none is. Otherwise it loads the song and its lyrics, analyses it, makes the needed
 * outputs in memory, and hands them over in one write. Trouble on the way is thrown and turned
 * into a failed Result at the end. The analysis file carries a record of the options behind each
 * output, which the next run reads back to make the same decision.
 */
#include "cli/CliJob.h"
#include "analysis/ChordJob.h"
#include "analysis/SongSource.h"
#include "chart/ChordChart.h"
#include "cli/CliErrors.h"
#include "cli/CliRecord.h"
#include "cli/CliWrite.h"
#include "cli/RawPath.h"
#include "document/BeatsText.h"
#include "document/ChordProText.h"
#include "document/ChordSymbol.h"
#include "document/DocumentFile.h"
#include "document/Harmony.h"
#include "document/JsonSummary.h"
#include "document/LabText.h"
#include "document/LyricsImport.h"
#include "document/SafeWrite.h"
#include "document/SimpleChords.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace CliJob
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        // Carries its message as UTF-8 bytes through what(), so a catcher must decode it with
        // fromUTF8 to keep the Chinese text whole.
        struct Failure : std::runtime_error
        {
            explicit Failure (const juce::String& text) : std::runtime_error (text.toStdString()) {}
        };

        // An analysis file is small; a bigger one is not ours to read.
        constexpr size_t analysisFileLimit = 64 * 1024 * 1024;

        // The lyrics beside a song: its name with ".lrc" for its extension.
        std::string lyricPath (const std::string& audio)
        {
            return RawPath::join (RawPath::folderOf (audio), RawPath::stemOf (RawPath::nameOf (audio)) + ".lrc");
        }

        // The bytes of a writer that only writes files (MIDI, the chart),
        // made in the run's private folder; `output` names the real output in
        // the message when it fails.
        template <typename Writer>
        std::string throughFile (CliScratch& scratch, const char* extension, const std::string& output, Writer&& writer)
        {
            // The writer fills a scratch file, which is read back into memory and deleted, so the
            // real output path is not touched here and serves only for the message.
            const auto file = scratch.fresh (extension);
            juce::String error;
            // Cleared first, so that a value found after the writer comes from this call and not
            // from an older failure on the same thread.
            errno = 0;
            // An empty File means the scratch folder could give none; the writer is then not
            // called, and the reason comes from the scratch folder itself.
            const bool ok = file != juce::File() && writer (file, error);
            // Kept at once, because reading and deleting the file below can change errno.
            const int cause = errno;
            std::string bytes;
            int readError = 0;
            // The cast comes before the shift: 1 << 31 does not fit a 32-bit int, while as size_t
            // it gives a limit of 2147483648 bytes.
            const bool read = ok && RawPath::read (RawPath::of (file), (size_t) 1 << 31, bytes, readError);
            // Deleted before the check below, so the file does not stay behind when this throws.
            file.deleteFile();
            if (! read)
            {
                // The first cause that applies is named: no scratch file, a failed read after a
                // good write, the system error of the writer, the writer's own text, and last a
                // general phrase.
                const auto reason = file == juce::File() ? scratch.problem()
                                  : ok ? CliErrors::system (readError)
                                  : cause != 0 ? CliErrors::system (cause)
                                  : error.isNotEmpty() ? error : utf8 ("写入失败");
                throw Failure (utf8 ("无法写入 ") + RawPath::shown (output) + utf8 ("：") + reason);
            }
            return bytes;
        }

        juce::String madeWith (CliOutputs::Kind kind, const CliOptions::Options& options)
        {
            // Describes the options that shape one kind of output, as text to compare with the
            // recorded text. The instrument goes in only when diagrams are on, and is null
            // otherwise.
            return CliOutputs::madeWith (kind, options.transpose, options.capo, options.simplify,
                                         options.diagrams ? ChordShapes::word (options.diagramInstrument) : nullptr);
        }

        bool hasChord (const ChordDocument& document)
        {
            // A label whose parsed root is negative names no chord, so a song made only of such
            // labels gives false, as does one with no spans.
            for (const auto& span : document.chords)
                if (ChordSymbol::parse (span.label).root >= 0)
                    return true;
            return false;
        }

        // The index's facts of an analysis.
        void describe (Result& r, const ChordDocument& analysis)
        {
            // Serves both a fresh analysis and one read back from an up-to-date file, so the index
            // gets the same facts either way.
            r.duration = analysis.duration;
            r.key = Harmony::songKey (analysis);
            r.tempo = analysis.detectedBpm;
            // Starts from 0 because the field holds -1 for unknown; adding to that would give one
            // chord too few.
            r.chords = 0;
            for (const auto& span : analysis.chords)
                r.chords += ChordSymbol::parse (span.label).root >= 0 ? 1 : 0;
        }

        juce::String recordLine (const std::string& path, const ChordDocument& result)
        {
            int review = 0;
            for (const auto& span : result.chords)
                review += span.review ? 1 : 0;
            const auto key = Harmony::songKey (result);

            // Fields are separated by tabs, and a missing tempo or key is printed as "-" so that
            // later columns keep their place. A detected 92.46 is printed as "92.5 BPM". A
            // warning, when there is one, adds a sixth field.
            auto line = RawPath::shown (path) + "\t" + juce::String (result.chords.size()) + utf8 (" 段\t")
                      + juce::String (review) + utf8 (" 段需复核\t")
                      + (result.detectedBpm > 0.0 ? juce::String (result.detectedBpm, 1) : juce::String ("-")) + " BPM\t"
                      + (key.isEmpty() ? juce::String ("-") : key);
            if (result.warning.isNotEmpty())
                line << "\t" << result.warning;
            return line;
        }
    }

    void Shared::sweepOnce (const std::string& folder)
    {
        {
            std::lock_guard<std::mutex> lock (sweeping);
            // The insert tests and claims the folder in one step under the lock, so of two jobs
            // arriving together only one sweeps. The other returns without waiting for that sweep
            // to end.
            if (! swept.insert (folder).second)
                return;
        }
        // Outside the lock: jobs writing elsewhere need not wait, and one
        // writing here meanwhile is safe, since a sweep leaves live files.
        SafeWrite::sweep (folder);
    }

    std::vector<CliOutputs::Kind> wantedKinds (const CliOptions::Options& o)
    {
        // The analysis must stay at index 0: run sets write[0] to have the analysis file written,
        // whatever else is asked for.
        std::vector<CliOutputs::Kind> kinds { CliOutputs::analysis };
        if (o.midi)     kinds.push_back (CliOutputs::midi);
        if (o.pdf)      kinds.push_back (CliOutputs::pdf);
        if (o.lab)      kinds.push_back (CliOutputs::lab);
        if (o.chordpro) kinds.push_back (CliOutputs::chordpro);
        if (o.json)     kinds.push_back (CliOutputs::json);
        if (o.beats)    kinds.push_back (CliOutputs::beats);
        return kinds;
    }

    Result run (const CliInputs::Input& input, const CliOutputs::Target& target,
                const CliOptions::Options& options, Shared& shared)
    {
        Result r;
        const auto& path = input.path;
        try
        {
            // A problem found during the search is reported as it stands, before the path is
            // touched again.
            if (input.problem.isNotEmpty())
                throw Failure (input.problem);
            if (const auto why = CliErrors::unreadable (path); why.isNotEmpty())
                throw Failure (why);

            // The outputs that are missing, older than the song (or its
            // lyrics), or made with other options than these.
            const auto kinds = wantedKinds (options);
            // The later of the two times stands for the input, so that changing only the lyrics
            // also makes older outputs count as out of date.
            auto inputTime = CliOutputs::stamp (path).modified;
            const auto lyrics = lyricPath (path);
            if (const auto l = CliOutputs::stamp (lyrics); l.exists)
                inputTime = std::max (inputTime, l.modified);

            std::string previous;
            int ignored = 0;
            // The result and the error are ignored on purpose: a first run has no analysis file
            // yet, and that is no failure.
            RawPath::read (target.path (CliOutputs::analysis), analysisFileLimit, previous, ignored);
            auto made = CliRecord::read (previous);
            // Both lists run parallel to kinds: entry i of each belongs to kinds[i], and so does
            // write[i] below.
            std::vector<CliOutputs::Stamp> stamps;
            std::vector<bool> sameOptions;
            for (auto kind : kinds)
            {
                stamps.push_back (CliOutputs::stamp (target.path (kind)));
                const auto recorded = made.records.find (kind);
                // An output without a record counts as made with other options, since nothing
                // shows how it was made.
                sameOptions.push_back (recorded != made.records.end() && recorded->second == madeWith (kind, options));
            }
            auto write = CliOutputs::toWrite (inputTime, stamps, sameOptions, options.force);
            // Nothing is out of date, so the song is not opened or analysed; its outputs are still
            // listed for the index.
            if (std::find (write.begin(), write.end(), true) == write.end())
            {
                r.status = Status::skipped;
                for (auto kind : kinds)
                    r.outputs.push_back (target.path (kind));
                const auto kept = DocumentFile::parse (juce::String::fromUTF8 (previous.data(), (int) previous.size()),
                                                       juce::File());
                // When the kept file cannot be parsed, the song still counts as skipped and its
                // duration and chord count stay at -1, for unknown.
                if (kept.outcome == DocumentFile::Outcome::ok)
                    describe (r, kept.document);
                return r;
            }

            // What the analysis file will record: the outputs written now with
            // these options, the others as they were made. Inferred records
            // stand only for outputs that are there.
            if (! made.stored)
                for (int k = 0; k < CliOutputs::kindCount; ++k)
                    if (! CliOutputs::stamp (target.path ((CliOutputs::Kind) k)).exists)
                        made.records.erase ((CliOutputs::Kind) k);
            // Works on a copy, so that the comparison below can tell whether this run changes a
            // record.
            auto records = made.records;
            for (size_t i = 0; i < kinds.size(); ++i)
                if (write[i])
                    records[kinds[i]] = madeWith (kinds[i], options);
            // Suppose only the MIDI is due. If it was made before with the same options and is
            // merely gone, the records stay equal and the analysis file is left alone. If it is
            // new or its options changed, its record differs, and the analysis file must be
            // rewritten too or the next run would find the MIDI out of date again.
            if (! made.stored || records != made.records)
                write[0] = true;   // the analysis file holds the records

            // The song as the app loads it, with its lyrics when a file of
            // them lies beside it.
            const auto audio = shared.scratch.readable (path);
            // An empty File means no readable name could be made for the song.
            if (audio == juce::File())
                throw Failure (utf8 ("无法为该文件名建立临时链接：") + shared.scratch.problem());
            const auto opened = SongSource::open (audio);
            // No reader means the song cannot be analysed. With a known length the refusal is
            // given as it is; otherwise CliErrors words it with the file's help.
            if (opened.reader == nullptr)
                throw Failure (opened.length > 0 ? opened.refusal : CliErrors::notOpened (audio, opened.refusal));
            auto copy = SongSource::freshDocument (audio, opened.length, 120.0);
            // The audio may be opened through a link with another name, so the title is taken from
            // the song's real path when that is not UTF-8.
            if (! RawPath::isUtf8 (path))
                copy.title = RawPath::shown (RawPath::stemOf (RawPath::nameOf (path)));
            std::string lyricBytes;
            int lyricError = 0;
            const bool lyricsRead = RawPath::read (lyrics, (size_t) LyricsImport::largestFile, lyricBytes, lyricError);
            if (lyricsRead || (lyricError != ENOENT && lyricError != EINVAL))   // none, or a folder of that name: no lyrics
            {
                auto read = lyricsRead ? LyricsImport::fromBytes (lyricBytes.data(), lyricBytes.size()) : LyricsImport::Result();
                // Nothing was parsed, so the outcome is set by hand from the read error, and the
                // message below then covers failed reads and failed imports alike.
                if (! lyricsRead)
                    read.outcome = lyricError == EFBIG ? LyricsImport::Outcome::tooLarge : LyricsImport::Outcome::unreadable;
                if (read.outcome == LyricsImport::Outcome::ok)
                {
                    copy.lyrics = ChordDocument::parseLyrics (read.lyrics, copy.duration);
                    // A title or artist in the lyric file replaces the one already in the
                    // document; an empty one leaves it as it was.
                    if (read.title.isNotEmpty())  copy.title = read.title;
                    if (read.artist.isNotEmpty()) copy.artist = read.artist;
                }
                else
                {
                    // Unusable lyrics are only a notice: the analysis goes on without them.
                    r.notice = RawPath::shown (lyrics) + utf8 ("：") + LyricsImport::message (read) + utf8 ("（未使用歌词）");
                }
            }

            // The chord job asks for both. They are local to this call, so concurrent songs do not
            // share progress or a cancel flag.
            std::atomic<float> progress { 0.0f };
            std::atomic<bool> cancel { false };
            auto result = ChordJob::run (copy, progress, cancel, [] (const juce::String&) {});
            // The job read the song through its link; the document names the
            // song itself, as well as text can.
            if (! RawPath::isUtf8 (path))
                result.source = RawPath::shown (path);

            // As the app saves and prints: the capo and transposition travel
            // with the document; the chart uses the detected tempo, and so
            // does MIDI where the song has no beat grid to follow.
            result.capoFret = options.capo;
            result.displayTranspose = options.transpose;
            // The outputs that name chords may read them simplified; the
            // analysis file always keeps the full analysis.
            const auto shown = options.simplify ? SimpleChords::document (result) : result;
            // A copy takes the detected tempo, so result keeps its own bpm for the analysis file.
            // With no detected tempo the document's bpm stands.
            auto atTempo = shown;
            if (result.detectedBpm > 0.0)
                atTempo.bpm = result.detectedBpm;
            const ChordChart::Diagrams diagrams { options.diagrams, options.diagramInstrument };

            // Every output in memory first: one that cannot be made keeps
            // all of them back.
            std::vector<CliWrite::Output> outputs;
            juce::StringArray names;
            for (size_t i = 0; i < kinds.size(); ++i)
                if (write[i])
                    names.add (RawPath::shown (target.name (kinds[i])));
            // Built before any output is made, so that a failure at any later stage can name the
            // whole set that was held back.
            const auto noneWritten = utf8 ("；本首的输出均未写入（") + names.joinIntoString (utf8 ("、")) + utf8 ("）");

            for (size_t i = 0; i < kinds.size(); ++i)
            {
                if (! write[i])
                    continue;
                const auto out = target.path (kinds[i]);
                std::string bytes;
                try
                {
                    switch (kinds[i])
                    {
                        case CliOutputs::analysis:
                            // Saves result, not the simplified copy, together with the records
                            // worked out above. The records already describe the other outputs of
                            // this run, which holds only because they are written together.
                            bytes = DocumentFile::text (CliRecord::with (result.save(), records)).toStdString();
                            break;
                        case CliOutputs::midi:
                            // Checked on the chords as they will be exported. Failing here holds
                            // back the song's other outputs as well, not just the MIDI.
                            if (! hasChord (shown))
                                throw Failure (utf8 ("没有可导出的和弦：整首都是 N（无和弦），未写 MIDI 文件"));
                            // This writer gives no error text, so a failure is explained by errno
                            // or the general phrase in throughFile.
                            bytes = throughFile (shared.scratch, ".mid", out, [&] (const juce::File& f, juce::String&)
                                                 { return atTempo.midi (f, false, 1, options.transpose, 3, true); });
                            break;
                        case CliOutputs::pdf:
                        {
                            // Held until the PDF has been read back, and released as well when
                            // throughFile throws.
                            std::lock_guard<std::mutex> lock (shared.chart);
                            bytes = throughFile (shared.scratch, ".pdf", out, [&] (const juce::File& f, juce::String& error)
                                                 { return ChordChart::writePdf (atTempo, f, options.transpose, error, diagrams); });
                            break;
                        }
                        // Takes no capo, because these labels follow the sounding pitch; the
                        // ChordPro and JSON writers below are given it.
                        case CliOutputs::lab:      bytes = LabText::write (shown, options.transpose).toStdString(); break;
                        case CliOutputs::chordpro: bytes = ChordProText::write (atTempo, options.transpose, options.capo).toStdString(); break;
                        case CliOutputs::json:     bytes = JsonSummary::write (shown, options.transpose, options.capo).toStdString(); break;
                        // Beats carry no chord names, so simplifying does not matter and the full
                        // result is used.
                        case CliOutputs::beats:    bytes = BeatsText::write (result).toStdString(); break;
                        // Only the number of kinds, not an output; wantedKinds does not return it.
                        case CliOutputs::kindCount: break;
                    }
                }
                catch (const Failure& f)
                {
                    throw Failure (juce::String::fromUTF8 (f.what()) + noneWritten);
                }
                // Holds the bare name, since the folder is passed to CliWrite::all separately.
                outputs.push_back ({ target.name (kinds[i]), std::move (bytes) });
            }

            std::error_code folderError;
            // The error_code form does not throw for a file system error, so the message can name
            // the folder and the outputs held back.
            std::filesystem::create_directories (target.folder, folderError);
            if (folderError)
                throw Failure (utf8 ("无法创建目录 ") + RawPath::shown (target.folder) + utf8 ("：")
                               + CliErrors::system (folderError.value()) + noneWritten);

            // Comes after the folder exists and before this job's own write into it.
            shared.sweepOnce (target.folder);
            const auto written = CliWrite::all (target.folder, outputs);
            if (! written.ok)
                throw Failure (utf8 ("无法写入 ") + RawPath::shown (written.failed) + utf8 ("：")
                               + CliErrors::system (written.error) + noneWritten);

            // Set only once the write has succeeded; until then the status keeps its default,
            // failed.
            r.status = Status::analysed;
            r.audioSeconds = result.duration;
            r.record = recordLine (path, result);
            describe (r, result);
            // Lists each output asked for, including those that were up to date and not written
            // now.
            for (auto kind : kinds)
                r.outputs.push_back (target.path (kind));
        }
        catch (const std::exception& e)
        {
            // Standard exceptions end here, so one bad song gives a failed Result instead of
            // stopping the caller. A lyric notice set earlier stays in it.
            r.status = Status::failed;
            r.error = juce::String::fromUTF8 (e.what());
            if (r.error.isEmpty())
                r.error = utf8 ("分析失败。");
        }
        return r;
    }
}
