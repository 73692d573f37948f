#include "app/ChordApp.h"
#include "app/DisplayCheck.h"
#include "app/InstanceChannel.h"
#include "cli/CliCommand.h"
#include "cli/CliErrors.h"
#include "cli/StandardStreams.h"

#include <VorlaVersion.h>

#include <cerrno>
#include <clocale>
#include <iostream>

namespace
{
    juce::JUCEApplicationBase* createApplication() { return new ChordApp(); }

    // The same text JUCE builds for getCommandLineParameters(), so the running
    // instance sees exactly what it would have seen itself.
    juce::String commandLineOf (int argc, char* argv[])
    {
        juce::String line;
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg { juce::CharPointer_UTF8 (argv[i]) }; // braces: clang reads parentheses as a function declaration
            line << (arg.containsChar (' ') && ! arg.isQuotedString() ? arg.quoted ('"') : arg) << ' ';
        }
        return line.trim();
    }

    void printUsage()
    {
        std::cout << "Usage: vorla-chord [FILE]\n"
                     "       vorla-chord --analyse FILE-OR-FOLDER... [OPTIONS]\n"
                     "       vorla-chord --verify FOLDER\n"
                     "\n"
                     "VORLA Chord listens to a recorded song and writes down its chords.\n"
                     "FILE is an audio file (WAV, AIFF, FLAC, MP3, M4A) or a saved analysis (.vchord).\n"
                     "If VORLA Chord is already running, FILE opens in the running window.\n"
                     "\n"
                     "  --help       show this help and exit\n"
                     "  --version    show the version and exit\n"
                     "\n";
        CliCommand::printUsage (std::cout);
    }

    // Text that did not reach its reader (a full disk, a closed output) is a
    // failed command, as for every other output of the command line.
    int printed()
    {
        // A text longer than the stream's buffer fails while it is written,
        // before the flush: that write's cause is the one to report.
        const int earlier = std::cout.good() ? 0 : errno;
        errno = 0;
        std::cout.flush();
        const bool closed = StandardStreams::outputWasClosed();
        if (std::cout.good() && ! closed)
            return 0;
        const int cause = closed ? EBADF : errno != 0 ? errno : earlier;
        std::setlocale (LC_MESSAGES, "");
        std::cerr << "vorla-chord: " << juce::String::fromUTF8 ("无法写入标准输出：")
                  << (cause != 0 ? CliErrors::system (cause) : juce::String::fromUTF8 ("写入失败")) << std::endl;
        return 1;
    }
}

int main (int argc, char* argv[])
{
    const juce::String first = argc > 1 ? juce::String (juce::CharPointer_UTF8 (argv[1])) : juce::String();

    if (first == "--help" || first == "-h")
    {
        printUsage();
        return printed();
    }
    if (first == "--version")
    {
        std::cout << "VORLA Chord " << VorlaVersion::text << "\n";
        return printed();
    }

    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // A command that asks for analysis in any order never opens the window.
    if (CliCommand::wanted (args))
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return CliCommand::run (args, std::cout, std::cerr);
    }

    // One instance per user: a second normal launch hands its command line to
    // the running one and ends.
    if (first != "--verify" && ! InstanceChannel::claimOrHandOff (commandLineOf (argc, argv)))
        return 0;

    if (const auto problem = DisplayCheck::problem(); problem.isNotEmpty())
    {
        std::cerr << "VORLA Chord: " << juce::String::fromUTF8 ("无法打开窗口：") << problem << std::endl;
        return 2;
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
