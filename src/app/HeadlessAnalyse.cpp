#include "app/HeadlessAnalyse.h"
#include "analysis/AudioFormats.h"
#include "document/DocumentFile.h"
#include "document/Harmony.h"
#include "engine/ChordProcessor.h"
#include "engine/SongSource.h"

#include <ostream>
#include <stdexcept>

namespace HeadlessAnalyse
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        struct Options
        {
            juce::Array<juce::File> files;
            juce::File outFolder;
            bool midi = false;
            juce::String error;
        };

        Options parse (const juce::StringArray& args)
        {
            Options o;
            for (int i = 2; i < args.size(); ++i)
            {
                const auto& a = args[i];
                if (a == "--out")
                {
                    if (i + 1 >= args.size())
                    {
                        o.error = "--out needs a folder";
                        return o;
                    }
                    o.outFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
                }
                else if (a == "--midi")
                    o.midi = true;
                else if (a.startsWith ("--"))
                {
                    o.error = "unknown option " + a;
                    return o;
                }
                else
                    o.files.add (juce::File::getCurrentWorkingDirectory().getChildFile (a));
            }
            if (o.files.isEmpty())
                o.error = "no audio file given";
            return o;
        }

        // The document the app makes when it loads a file, after the same
        // checks; throws with the user's message on refusal.
        ChordDocument loadedDocument (const juce::File& file)
        {
            juce::AudioFormatManager formats;
            AudioFormats::registerAll (formats);
            const auto opened = SongSource::open (formats, file);
            if (opened.reader == nullptr)
                throw std::runtime_error (opened.refusal.toStdString());
            return SongSource::freshDocument (file, opened.length, 120.0);
        }

        // The key as a musician writes it; "-" when the timeline is too short.
        juce::String keyText (const ChordDocument& document)
        {
            const auto key = Harmony::estimate (document);
            return key.isEmpty() ? juce::String ("-") : key;
        }
    }

    bool wanted (const juce::StringArray& args)
    {
        return args.size() > 1 && args[1] == "--analyse";
    }

    void printUsage (std::ostream& out)
    {
        out << "Usage: vorla-chord --analyse FILE... [--out DIR] [--midi]\n"
               "\n"
               "Analyses each audio file as the app's \"analyse chords\" does and writes\n"
               "NAME.vchord next to it (or into DIR). With --midi also NAME.mid: the song's\n"
               "own times, no transposition, at the detected tempo when one was found.\n"
               "Prints one line per file: file, spans, spans to review, detected BPM, key.\n"
               "Exits 0 only if every file succeeded.\n";
    }

    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
    {
        const auto options = parse (args);
        if (options.error.isNotEmpty())
        {
            err << "vorla-chord: " << options.error << "\n";
            printUsage (err);
            return 2;
        }
        if (options.outFolder != juce::File() && ! options.outFolder.createDirectory())
        {
            err << "vorla-chord: " << utf8 ("无法创建输出目录：") << options.outFolder.getFullPathName() << "\n";
            return 1;
        }

        int failures = 0;
        for (const auto& file : options.files)
        {
            try
            {
                const auto copy = loadedDocument (file);
                std::vector<float> peaks;
                std::atomic<float> progress { 0.0f };
                std::atomic<bool> cancel { false };
                const auto result = ChordProcessor::chordJobResult (copy, peaks, progress, cancel, [] (const juce::String&) {});

                const auto folder = options.outFolder != juce::File() ? options.outFolder : file.getParentDirectory();
                const auto name = file.getFileNameWithoutExtension();
                const auto analysisFile = folder.getChildFile (name + DocumentFile::extension);
                if (! DocumentFile::write (result, analysisFile))
                    throw std::runtime_error ((utf8 ("无法写入分析文件：") + analysisFile.getFullPathName()).toStdString());

                if (options.midi)
                {
                    auto forMidi = result;
                    if (result.detectedBpm > 0.0)
                        forMidi.bpm = result.detectedBpm;
                    const auto midiFile = folder.getChildFile (name + ".mid");
                    if (! forMidi.midi (midiFile, false, 1, 0, 3))
                        throw std::runtime_error (utf8 ("没有可导出的和弦音符，或文件无法写入。").toStdString());
                }

                int review = 0;
                for (const auto& span : result.chords)
                    review += span.review ? 1 : 0;

                out << file.getFullPathName() << "\t" << result.chords.size() << " spans\t" << review << " to review\t"
                    << (result.detectedBpm > 0.0 ? juce::String (result.detectedBpm, 1) : juce::String ("-")) << " BPM\t"
                    << keyText (result) << "\n";
            }
            catch (const std::exception& e)
            {
                ++failures;
                out << file.getFullPathName() << "\t" << utf8 ("失败：") << juce::String::fromUTF8 (e.what()) << "\n";
            }
            out.flush();
        }
        return failures == 0 ? 0 : 1;
    }
}
