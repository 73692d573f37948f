/*
 * Takes a command line through to its exit status. The options are parsed first, and help, a usage
 * error or a shape lookup ends the run early. Otherwise the inputs are discovered, their outputs
 * planned, this shard's share put in chosen, and that share run by a pool. A job fills its slot in
 * results and seconds, and the event callback reads those slots to drive the reporter and add
 * index lines. The index has to be open before the pool starts, and is closed or abandoned after
 * it returns.
 */
#include "cli/CliCommand.h"
#include "cli/CliErrors.h"
#include "cli/CliIndex.h"
#include "cli/CliInputs.h"
#include "cli/CliJob.h"
#include "cli/CliOutputs.h"
#include "cli/CliPool.h"
#include "cli/CliProgress.h"
#include "cli/CliShape.h"
#include "cli/CliStop.h"
#include "cli/RawPath.h"
#include "cli/StandardStreams.h"

#include <cerrno>
#include <clocale>
#include <iterator>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace CliCommand
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        // A manifest of a million songs is some tens of megabytes.
        constexpr size_t manifestLimit = (size_t) 1 << 30;

        // Asks about standard error, the stream whose being a terminal is tested in run. When the
        // ioctl fails, as on a redirected stream, or the terminal reports zero columns, the width
        // is 80.
        int terminalWidth()
        {
            winsize size {};
            return ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        }

        // The manifest's bytes, from its file or standard input.
        bool readManifest (const CliOptions::Options& options, std::string& bytes, juce::String& problem)
        {
            if (options.manifestFromInput)
            {
                // Stream buffer iterators take the bytes as they come, with spaces, newlines and
                // NULs kept. Formatted reading with >> would drop whitespace and so break paths
                // that contain it.
                bytes.assign (std::istreambuf_iterator<char> (std::cin), std::istreambuf_iterator<char>());
                if (std::cin.bad())
                {
                    problem = utf8 ("无法从标准输入读取清单");
                    return false;
                }
                return true;
            }
            int error = 0;
            const auto path = RawPath::of (options.manifest);
            if (RawPath::read (path, manifestLimit, bytes, error))
                return true;
            // EFBIG is worded in terms of manifestLimit, 1 << 30 bytes, so the text has to change
            // with that constant. Other errors take the system's words.
            problem = utf8 ("无法读取清单 ") + RawPath::shown (path) + utf8 ("：")
                    + (error == EFBIG ? utf8 ("文件超过 1 GB") : CliErrors::system (error));
            return false;
        }

        CliIndex::Line lineOf (const CliInputs::Input& input, const CliJob::Result& result, double seconds)
        {
            CliIndex::Line line;
            line.path = input.path;
            line.status = result.status == CliJob::Status::analysed ? "analysed"
                        : result.status == CliJob::Status::skipped  ? "skipped" : "failed";
            line.error = result.error;
            line.duration = result.duration;
            line.key = result.key;
            line.tempo = result.tempo;
            line.chords = result.chords;
            line.outputs = result.outputs;
            line.seconds = seconds;
            return line;
        }

        // There is no default label, so a compiler can warn when a new status is added. A status
        // that matches no returning case falls out of the switch and counts as failed.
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

    // The first check that applies decides the status. A stop by signal outranks failed songs and
    // index errors, so a script can tell an interrupted run from one that ended with failures.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
    {
        // The system's error texts in the user's language; numbers and
        // everything else stay in the C locale, so outputs never change with it.
        std::setlocale (LC_MESSAGES, "");

        const auto options = parse (args, juce::File::getCurrentWorkingDirectory());
        // Help is tested before the parse error, so a line that has both prints the usage and does
        // not return 2.
        if (options.help)
        {
            // The flush comes before the test: a write that fails only when the buffer is emptied,
            // say on a full disk, still turns into status 1.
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
        // A default File means no folder was given. Making the folder here ends the run before any
        // song is analysed if it cannot be made.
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

        std::vector<CliManifest::Entry> manifest;
        if (options.manifestFromInput || options.manifest != juce::File())
        {
            std::string bytes;
            juce::String problem;
            if (! readManifest (options, bytes, problem))
            {
                err << "vorla-chord: " << problem << "\n";
                return 1;
            }
            // Standard input lies in no folder, so the working directory stands in for it; a
            // manifest file passes the folder it lies in.
            const auto folder = options.manifestFromInput ? RawPath::of (juce::File::getCurrentWorkingDirectory())
                                                          : RawPath::folderOf (RawPath::of (options.manifest));
            manifest = CliManifest::parse (bytes, folder, options.nulSeparated);
        }

        // Outputs are planned for every input, so a shard refuses the same
        // clashes a whole run would; then each machine takes its part.
        const auto inputs = CliInputs::discover (options.files, manifest);
        const auto targets = CliOutputs::plan (inputs, options.outFolder);
        // Maps a job number to a position in inputs and targets. If a shard takes inputs 1 and 4
        // of five, chosen is {1, 4} and count is 2: job 1 reads inputs[4] and targets[4] but fills
        // results[1]. sameFileAs and sameAs are positions in inputs, not job numbers.
        std::vector<int> chosen;
        for (size_t i = 0; i < inputs.size(); ++i)
            if (! options.sharded || CliShard::takes (options.shard, inputs[i].shardKey))
                chosen.push_back ((int) i);
        const int count = (int) chosen.size();

        // Made first: its making removes the private folders of killed
        // runs, and the index's folder is rid of their temporaries before
        // the index's own temporary is made there.
        CliJob::Shared shared;
        // Stays unopened when no index was asked for. Its methods then do nothing, so the code
        // below calls them without a test.
        CliIndex::Writer index;
        if (options.index != juce::File())
        {
            const auto indexPath = RawPath::of (options.index);
            shared.sweepOnce (RawPath::folderOf (indexPath));
            if (const auto problem = index.open (indexPath); problem.isNotEmpty())
            {
                err << "vorla-chord: " << problem << "\n";
                return 1;
            }
        }

        // The address is compared because a caller may pass another stream, such as a string
        // stream, while isatty knows only the process's descriptor.
        const bool terminal = &err == &std::cerr && ::isatty (STDERR_FILENO) == 1;
        CliProgress::Reporter reporter (out, err, terminal, terminalWidth(), options.quiet);
        reporter.tally.total = count;
        reporter.outputClosed = &out == &std::cout && StandardStreams::outputWasClosed();

        // Sized in full before the pool starts and not resized after, so the references that jobs
        // hold into it stay valid.
        std::vector<CliJob::Result> results ((size_t) count);
        std::vector<double> seconds ((size_t) count, 0.0);
        std::vector<bool> done ((size_t) count, false);
        std::vector<bool> ran ((size_t) count, false);
        // The lowest job not yet passed on to the records and the index. It only grows, so no
        // job's line is written twice.
        int nextRecord = 0;

        // Ctrl+C or a cluster's SIGTERM: the songs in hand finish and are
        // written, no other starts; the next run with the same command takes
        // up the rest.
        CliStop::install();
        CliPool::run (count, CliOptions::jobsToRun (options, juce::SystemStats::getNumCpus()),
            [&] (int j)
            {
                const auto i = (size_t) chosen[(size_t) j];
                auto& result = results[(size_t) j];
                const auto& target = targets[i];
                const double startMs = juce::Time::getMillisecondCounterHiRes();
                ran[(size_t) j] = true;
                // A negative value means no other input is this same file. A repeat ends as
                // skipped, not failed, and its seconds stay 0. Equal paths get the message for a
                // repeated input; differing ones, as with a link, name the input that is analysed.
                if (const auto first = inputs[i].sameFileAs; first >= 0)
                {
                    result.status = CliJob::Status::skipped;
                    result.error = inputs[(size_t) first].path == inputs[i].path
                                       ? utf8 ("在输入中重复出现，只分析一次")
                                       : utf8 ("与 ") + inputs[(size_t) first].shown() + utf8 (" 是同一个文件，只在该名下分析");
                    return;
                }
                // Tested after sameFileAs, so a repeated file is skipped and does not end here as
                // a name clash. Returning before CliJob::run means nothing is written for this
                // input; only the error is set, and the status stays as a new Result has it.
                if (target.sameAs >= 0)
                {
                    result.error = utf8 ("与 ") + inputs[(size_t) target.sameAs].shown()
                                 + utf8 (" 的输出同名（") + RawPath::shown (target.path (CliOutputs::analysis))
                                 + utf8(" 等），为免覆盖未分析；请分开运行或改名");
                    return;
                }
                result = CliJob::run (inputs[i], target, options, shared);
                seconds[(size_t) j] = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
            },
            [&] (CliPool::Event event, int j)
            {
                const auto path = inputs[(size_t) chosen[(size_t) j]].shown();
                if (event == CliPool::Event::started)
                {
                    reporter.started (path);
                    return;
                }
                // An event that is neither started nor finished reports nothing but still marks
                // the job done below. Without that, a job that never ran would hold back the lines
                // of the jobs after it.
                if (event == CliPool::Event::finished)
                {
                    const auto& result = results[(size_t) j];
                    if (result.notice.isNotEmpty())
                        reporter.notice (result.notice);
                    reporter.tally.audioSeconds += result.audioSeconds;
                    reporter.finished (path, outcomeOf (result.status), result.error);
                }

                // Result lines in the order of the inputs, whatever the order
                // the jobs finish in.
                done[(size_t) j] = true;
                for (; nextRecord < count && done[(size_t) nextRecord]; ++nextRecord)
                {
                    // A job that never ran gets no record and no index line, but the loop still
                    // moves past it.
                    if (! ran[(size_t) nextRecord])
                        continue;
                    const auto& result = results[(size_t) nextRecord];
                    if (result.record.isNotEmpty())
                        reporter.record (result.record);
                    // Added even when the record is empty, so skipped and failed inputs are in the
                    // index too.
                    index.add (lineOf (inputs[(size_t) chosen[(size_t) nextRecord]], result, seconds[(size_t) nextRecord]));
                }
            },
            [&] { reporter.tick(); }, 250,
            [] { return CliStop::requested() != 0; });
        CliStop::uninstall();

        reporter.end();

        // Comes before index.close, which would put a partial index under the final name.
        if (const int status = CliStop::exitStatus(); status != 0)
        {
            // The index of a stopped run is not the run's: none is left
            // under its name, and the next run writes it whole.
            index.abandon();
            // 130 is 128 plus SIGINT's number, 2. The rest is counted from this shard's jobs, not
            // from all inputs: with count 10 and 4 done it says 6.
            err << utf8 (status == 130 ? "已按 Ctrl+C 停止：" : "已按 SIGTERM 停止：")
                << utf8 ("手头的歌曲已写完，其余 ") << (count - reporter.tally.done)
                << utf8 (" 个未开始；用同一命令再次运行即从中断处继续。") << "\n";
            return status;
        }
        // Closed before the failures are looked at, so a run with failed songs still leaves an
        // index that names them.
        if (const auto problem = index.close(); problem.isNotEmpty())
        {
            err << "vorla-chord: " << problem << "\n";
            return 1;
        }
        return reporter.tally.failed == 0 && reporter.outputError.isEmpty() ? 0 : 1;
    }
}
