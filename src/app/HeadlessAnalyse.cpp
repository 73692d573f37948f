#include "app/HeadlessAnalyse.h"
#include "analysis/AudioFormats.h"
#include "document/DocumentFile.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"
#include "document/UserPath.h"
#include "engine/ChordProcessor.h"
#include "engine/SongSource.h"

#include <ostream>
#include <stdexcept>

namespace HeadlessAnalyse
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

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

    namespace
    {
        bool isOption (const juce::String& a, const char* name)
        {
            return a == name || a.startsWith (juce::String (name) + "=");
        }

        bool hasChord (const ChordDocument& document)
        {
            for (const auto& span : document.chords)
                if (ChordSymbol::parse (span.label).root >= 0)
                    return true;
            return false;
        }
    }

    bool wanted (const juce::StringArray& args)
    {
        for (int i = 1; i < args.size(); ++i)
        {
            if (args[i] == "--")
                break;
            if (args[i] == "--analyse" || args[i] == "--midi" || isOption (args[i], "--out"))
                return true;
        }
        return false;
    }

    Options parse (const juce::StringArray& args, const juce::File& workingDirectory)
    {
        Options o;
        bool optionsEnded = false;
        for (int i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            if (optionsEnded || ! a.startsWith ("-") || a == "-")
            {
                o.files.add (UserPath::resolve (workingDirectory, a));
            }
            else if (a == "--")
            {
                optionsEnded = true;
            }
            else if (a == "--analyse")
            {
            }
            else if (a == "--midi")
            {
                o.midi = true;
            }
            else if (a == "--help" || a == "-h")
            {
                o.help = true;
            }
            else if (isOption (a, "--out"))
            {
                // A following option is a forgotten value, not a folder
                // called "--midi"; "--out=DIR" or "./--odd" name such a folder.
                juce::String value;
                if (a.startsWith ("--out="))
                    value = a.fromFirstOccurrenceOf ("=", false, false);
                else if (i + 1 < args.size() && ! args[i + 1].startsWith ("-"))
                    value = args[++i];

                if (value.isEmpty())
                {
                    o.error = "--out needs a folder";
                    return o;
                }
                o.outFolder = UserPath::resolve (workingDirectory, value);
            }
            else
            {
                o.error = "unknown option " + a;
                return o;
            }
        }
        if (o.files.isEmpty() && ! o.help)
            o.error = "no audio file given";
        return o;
    }

    void printUsage (std::ostream& out)
    {
        out << "Usage: vorla-chord --analyse FILE... [--out DIR] [--midi]\n"
               "\n"
               "Analyses each audio file as the app's \"analyse chords\" does and writes\n"
               "NAME.vchord next to it (or into DIR). With --midi also NAME.mid: the song's\n"
               "own times, no transposition, at the detected tempo when one was found.\n"
               "Options may come in any order; \"--\" ends them.\n"
               "Prints one line per file: file, spans, spans to review, detected BPM, key,\n"
               "and a warning when the file's audio data ends before its stated length.\n"
               "Exits 0 only if every file succeeded.\n";
    }

    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
    {
        const auto options = parse (args, juce::File::getCurrentWorkingDirectory());
        if (options.help)
        {
            printUsage (out);
            return 0;
        }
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
                const auto analysisFile = UserPath::child (folder, name + DocumentFile::extension);
                if (! DocumentFile::write (result, analysisFile))
                    throw std::runtime_error ((utf8 ("无法写入分析文件：") + analysisFile.getFullPathName()).toStdString());

                if (options.midi)
                {
                    auto forMidi = result;
                    if (result.detectedBpm > 0.0)
                        forMidi.bpm = result.detectedBpm;
                    const auto midiFile = UserPath::child (folder, name + ".mid");
                    if (! hasChord (result))
                        throw std::runtime_error (utf8 ("没有可导出的和弦：整首都是 N（无和弦），未写 MIDI 文件。").toStdString());
                    if (! forMidi.midi (midiFile, false, 1, 0, 3))
                        throw std::runtime_error ((utf8 ("无法写入 MIDI 文件：") + midiFile.getFullPathName()).toStdString());
                }

                int review = 0;
                for (const auto& span : result.chords)
                    review += span.review ? 1 : 0;

                out << file.getFullPathName() << "\t" << result.chords.size() << " spans\t" << review << " to review\t"
                    << (result.detectedBpm > 0.0 ? juce::String (result.detectedBpm, 1) : juce::String ("-")) << " BPM\t"
                    << keyText (result);
                if (result.warning.isNotEmpty())
                    out << "\t" << result.warning;
                out << "\n";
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
