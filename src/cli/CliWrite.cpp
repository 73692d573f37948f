#include "cli/CliWrite.h"
#include "cli/RawPath.h"
#include "document/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace CliWrite
{
    namespace
    {
        // A short name of our own beside the outputs, so any name the folder
        // can hold can be written; each thread draws from its own generator.
        std::string siblingName (const char* suffix)
        {
            thread_local std::mt19937 generator (std::random_device {}());
            char text[32];
            std::snprintf (text, sizeof text, ".vorla-%08x%s", (unsigned) generator(), suffix);
            return text;
        }

        struct Staged
        {
            std::string target, backup;
            SafeWrite::Staged temporary;
            bool existed = false;
        };

        // The output's bytes in a new temporary sibling, with the mode of the
        // file it will replace; errno is set when it returns false.
        bool stage (const std::string& folder, const Output& output, Staged& staged)
        {
            staged.target = RawPath::join (folder, output.name);
            struct stat existing {};
            if (::stat (staged.target.c_str(), &existing) != 0 && errno != ENOENT)
                return false;   // a name too long, a folder in the way of the path...

            staged.temporary = SafeWrite::stage (staged.target, output.bytes.data(), output.bytes.size());
            return staged.temporary.made();
        }

        void removeAll (std::vector<Staged>& staged)
        {
            for (auto& s : staged)
            {
                s.temporary = {};   // removed unless it was put in place; unlocked
                if (! s.backup.empty())
                    ::unlink (s.backup.c_str());
            }
        }

        // A second name for a file about to be replaced, so it can be put
        // back; none when the file system has no hard links.
        std::string keep (const std::string& folder, const std::string& target)
        {
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                auto name = RawPath::join (folder, siblingName (".old"));
                if (::link (target.c_str(), name.c_str()) == 0)
                    return name;
                if (errno != EEXIST)
                    break;
            }
            return {};
        }
    }

    Outcome all (const std::string& folder, const std::vector<Output>& outputs)
    {
        std::vector<Staged> staged (outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            if (! stage (folder, outputs[i], staged[i]))
            {
                const int error = errno;
                removeAll (staged);
                return { false, staged[i].target, error };
            }
        }

        for (auto& s : staged)
        {
            struct stat existing {};
            s.existed = ::lstat (s.target.c_str(), &existing) == 0;
            if (s.existed)
                s.backup = keep (folder, s.target);
        }

        for (size_t i = 0; i < staged.size(); ++i)
        {
            if (staged[i].temporary.putInPlace (staged[i].target))
                continue;
            const int error = errno;
            for (size_t j = 0; j < i; ++j)
            {
                auto& back = staged[j];
                // What was there before comes back; what was not goes again.
                if (! back.backup.empty() && std::rename (back.backup.c_str(), back.target.c_str()) == 0)
                    back.backup.clear();
                else if (! back.existed)
                    ::unlink (back.target.c_str());
            }
            removeAll (staged);
            return { false, staged[i].target, error };
        }
        removeAll (staged);
        return {};
    }
}
