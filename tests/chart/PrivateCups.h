#pragma once

#include <juce_core/juce_core.h>

#include <cups/cups.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A CUPS server of the test's own: its configuration, spool, logs and a
// Unix socket in a temporary folder, started from the Debian cupsd as the
// current user, with queues whose device is a file. The client library of
// this process and the lpadmin it runs are pointed at it.
class PrivateCups
{
public:
    PrivateCups()
    {
        // Short path: the socket's name must fit a Unix socket address.
        char name[] = "/tmp/chartcups-XXXXXX";
        if (::mkdtemp (name) == nullptr)
            return;
        root = juce::File (name);
        ::chmod (name, 0755);
        for (const auto* sub : { "spool", "cache", "state", "log", "out" })
            root.getChildFile (sub).createDirectory();
        ::chmod (root.getChildFile ("out").getFullPathName().toRawUTF8(), 0777);

        const auto at = [this] (const char* sub) { return root.getChildFile (sub).getFullPathName(); };
        root.getChildFile ("cups-files.conf").replaceWithText (
            "ServerRoot " + root.getFullPathName() + "\n"
            "RequestRoot " + at ("spool") + "\n"
            "TempDir " + at ("spool") + "\n"
            "CacheDir " + at ("cache") + "\n"
            "StateDir " + at ("state") + "\n"
            "AccessLog " + at ("log") + "/access_log\n"
            "ErrorLog " + at ("log") + "/error_log\n"
            "PageLog " + at ("log") + "/page_log\n"
            "FileDevice Yes\n");
        root.getChildFile ("cupsd.conf").replaceWithText (
            "Listen " + socket() + "\n"
            "LogLevel info\n"
            "Browsing No\n"
            "WebInterface No\n"
            "DefaultAuthType None\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");

        // A PDF printer: documents pass the usual PDF filter (page
        // selection, copies made page by page) and land in the device file.
        root.getChildFile ("chart.ppd").replaceWithText (
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n*PCFileName: \"CHARTPDF.PPD\"\n*Manufacturer: \"VORLA\"\n"
            "*Product: \"(Chart file)\"\n*ModelName: \"Chart PDF file\"\n*ShortNickName: \"Chart PDF file\"\n"
            "*NickName: \"Chart PDF file\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
            "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n*cupsManualCopies: True\n"
            "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
            "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
            "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
            "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
            "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n");

        const auto conf = at ("cupsd.conf").toStdString(), files = at ("cups-files.conf").toStdString();
        const char* argv[] = { "/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr };
        pid = ::fork();
        if (pid == 0)
        {
            // The server goes with the test even if the test dies.
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            ::execv (argv[0], const_cast<char**> (argv));
            ::_exit (127);
        }

        ::setenv ("CUPS_SERVER", socket().toRawUTF8(), 1);
        cupsSetServer (socket().toRawUTF8());

        // A minute at most: a busy machine starts the server late, not never.
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (pid > 0 && ! ready && juce::Time::getMillisecondCounterHiRes() < end)
        {
            juce::Thread::sleep (50);
            if (auto* http = httpConnect2 (cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr))
            {
                ready = true;
                httpClose (http);
            }
        }
    }

    ~PrivateCups()
    {
        cupsSetServer (nullptr);
        ::unsetenv ("CUPS_SERVER");
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
        if (root != juce::File())
            root.deleteRecursively();
    }

    bool running() const { return ready; }
    juce::String socket() const { return root.getChildFile ("cups.sock").getFullPathName(); }
    juce::File output (const juce::String& queue) const { return root.getChildFile ("out").getChildFile (queue + ".pdf"); }
    juce::String log() const { return root.getChildFile ("log/error_log").loadFileAsString(); }

    // A queue printing into output(name); the last one made default is the default.
    juce::String addQueue (const juce::String& name, const juce::String& description, bool makeDefault)
    {
        auto result = run ({ "lpadmin", "-p", name, "-D", description, "-v", "file://" + output (name).getFullPathName(),
                             "-P", root.getChildFile ("chart.ppd").getFullPathName(), "-E" });
        if (makeDefault)
            result << run ({ "lpadmin", "-d", name });
        return result;
    }

    // Waits until the job has finished; true when it completed.
    bool waitForJob (int id, const juce::String& queue) const
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            cups_job_t* jobs = nullptr;
            const int count = cupsGetJobs2 (CUPS_HTTP_DEFAULT, &jobs, queue.toRawUTF8(), 0, CUPS_WHICHJOBS_ALL);
            ipp_jstate_t state = IPP_JSTATE_PENDING;
            for (int j = 0; j < count; ++j)
                if (jobs[j].id == id)
                    state = jobs[j].state;
            cupsFreeJobs (count, jobs);

            if (state >= IPP_JSTATE_STOPPED)
                return state == IPP_JSTATE_COMPLETED;
            juce::Thread::sleep (50);
        }
        return false;
    }

private:
    static juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return "could not start " + command[0];
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (20000);
        return process.getExitCode() == 0 ? juce::String() : command[0] + " failed: " + output;
    }

    juce::File root;
    pid_t pid = 0;
    bool ready = false;
};
