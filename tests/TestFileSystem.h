#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

// File-system conditions the tests put the code under.
namespace TestFileSystem
{
    // HOME points at a fresh folder for the test's life, so settings and
    // drafts never reach the real ~/.config.
    struct TemporaryHome
    {
        TemporaryHome()
        {
            folder.createDirectory();
            oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        juce::File folder = juce::File::createTempFile ("vorla-home");
        juce::String oldHome;
    };

    // Files may grow to `bytes` only, as on a nearly full disk: a write past
    // it fails with EFBIG (or comes up short) instead of raising SIGXFSZ.
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            oldHandler = std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &old);
            rlimit limited = old;
            limited.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &old);
            std::signal (SIGXFSZ, oldHandler);
        }

        rlimit old {};
        void (*oldHandler) (int) = nullptr;
    };
}
