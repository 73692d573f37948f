#include "cli/CliCommand.h"
#include "cli/CliInputs.h"
#include "cli/CliJob.h"
#include "cli/CliOutputs.h"
#include "cli/CliPool.h"
#include "cli/CliProgress.h"
#include "cli/CliShape.h"
#include "cli/RawPath.h"
#include "cli/StandardStreams.h"

#include <clocale>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace CliCommand
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        int terminalWidth()
        {
            winsize size {};
            return ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        }

        CliProgress::Outcome outcomeOf (CliJob::Status status)
        {
            switch (status)
            {
                case CliJob::Status::analysed: return CliProgress::Outcome::analysed;
                case CliJob::Status::skipped:  return CliProgress::Outcome::skipped;
                case CliJob::Status::failed:   break;
            }
            return CliProgress::Outcome::failed;
        }
    }

    bool wanted (const juce::StringArray& args) { return CliOptions::wanted (args); }

    Options parse (const juce::StringArray& args, const juce::File& workingDirectory)
    {
        return CliOptions::parse (args, workingDirectory);
    }

    void printUsage (std::ostream& out)
    {
        out << CliOptions::usage();
    }

    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
    {
        // The system's error texts in the user's language; numbers and
        // everything else stay in the C locale, so outputs never change with it.
        std::setlocale (LC_MESSAGES, "");

        const auto options = parse (args, juce::File::getCurrentWorkingDirectory());
        if (options.help)
        {
            printUsage (out);
            out.flush();
            return out.good() ? 0 : 1;
        }
        if (options.error.isNotEmpty())
        {
            err << "vorla-chord: " << options.error << "\n" << utf8 ("用法见 vorla-chord --analyse --help") << "\n";
            return 2;
        }
        if (options.shapeWanted)
            return CliShape::run (options, out, err);
        if (options.outFolder != juce::File() && ! options.outFolder.isDirectory())
        {
            const auto made = options.outFolder.createDirectory();
            if (made.failed())
            {
                err << "vorla-chord: " << utf8 ("无法创建输出目录 ") << options.outFolder.getFullPathName() << utf8 ("：")
                    << made.getErrorMessage() << "\n";
                return 1;
            }
        }

        const auto inputs = CliInputs::discover (options.files);
        const auto targets = CliOutputs::plan (inputs, options.outFolder);
        const int count = (int) inputs.size();

        const bool terminal = &err == &std::cerr && ::isatty (STDERR_FILENO) == 1;
        CliProgress::Reporter reporter (out, err, terminal, terminalWidth(), options.quiet);
        reporter.tally.total = count;
        reporter.outputClosed = &out == &std::cout && StandardStreams::outputWasClosed();

        std::vector<CliJob::Result> results ((size_t) count);
        std::vector<bool> done ((size_t) count, false);
        int nextRecord = 0;
        CliJob::Shared shared;

        CliPool::run (count, CliOptions::jobsToRun (options, juce::SystemStats::getNumCpus()),
            [&] (int i)
            {
                auto& result = results[(size_t) i];
                const auto& target = targets[(size_t) i];
                if (const auto first = inputs[(size_t) i].sameFileAs; first >= 0)
                {
                    result.status = CliJob::Status::skipped;
                    result.error = utf8 ("与 ") + inputs[(size_t) first].shown() + utf8 (" 是同一个文件，只在该名下分析");
                    return;
                }
                if (target.sameAs >= 0)
                {
                    result.error = utf8 ("与 ") + inputs[(size_t) target.sameAs].shown()
                                 + utf8 (" 的输出同名（") + RawPath::shown (target.path (CliOutputs::analysis))
                                 + utf8(" 等），为免覆盖未分析；请分开运行或改名");
                    return;
                }
                result = CliJob::run (inputs[(size_t) i], target, options, shared);
            },
            [&] (CliPool::Event event, int i)
            {
                const auto path = inputs[(size_t) i].shown();
                if (event == CliPool::Event::started)
                {
                    reporter.started (path);
                    return;
                }
                const auto& result = results[(size_t) i];
                if (result.notice.isNotEmpty())
                    reporter.notice (result.notice);
                reporter.tally.audioSeconds += result.audioSeconds;
                reporter.finished (path, outcomeOf (result.status), result.error);

                // Result lines in the order of the inputs, whatever the order
                // the jobs finish in.
                done[(size_t) i] = true;
                for (; nextRecord < count && done[(size_t) nextRecord]; ++nextRecord)
                    if (results[(size_t) nextRecord].record.isNotEmpty())
                        reporter.record (results[(size_t) nextRecord].record);
            },
            [&] { reporter.tick(); }, 250);

        reporter.end();
        return reporter.tally.failed == 0 && reporter.outputError.isEmpty() ? 0 : 1;
    }
}
