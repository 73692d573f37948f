#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// Replacing a file so that a crash, a full disk or a failed write leaves the
// previous file as it was: the bytes go to a temporary sibling, which is
// renamed over the target only when it is complete. The temporary name is
// short (a fixed prefix and six random characters), so any name the folder
// can hold can be written, and safe to make from several threads at once.
// A replaced file keeps its mode and, where the process may set it, its
// owner and group; a new file gets the mode the umask gives.
//
// A temporary is locked (TemporaryLock) for as long as its writer has it in
// hand, so one left by a process that was killed can be told from one being
// written and removed by `sweep`.
namespace SafeWrite
{
    bool replace (const juce::File& target, const void* data, size_t size);
    bool replace (const juce::File& target, const juce::String& utf8Text);

    // A complete temporary file, locked while this lives. Destroyed before
    // it was put in place, it is removed.
    class Staged
    {
    public:
        Staged() = default;
        ~Staged();
        Staged (Staged&& other) noexcept;
        Staged& operator= (Staged&& other) noexcept;
        Staged (const Staged&) = delete;
        Staged& operator= (const Staged&) = delete;

        bool made() const { return fd >= 0; }
        const std::string& path() const { return temporary; }
        // Open for writing, at the end of what was staged.
        int descriptor() const { return fd; }

        // Renames it to `target`; errno is set when it returns false. The
        // lock lasts until this is destroyed, on the file now named `target`.
        bool putInPlace (const std::string& target);

    private:
        friend Staged stage (const std::string&, const void*, size_t, const std::function<void (const std::string&)>&);
        std::string temporary;
        int fd = -1;
        bool placed = false;
    };

    // The first half of a replace, for writers that rename several files
    // into place together or go on appending: the data complete and on disk
    // in a new temporary sibling of `target` (paths as bytes), with the mode
    // and owner `target` has or a new file would get. Not made (errno set)
    // when it cannot be. `madeNotYetLocked`, when given, is called with the
    // new file's path in the moment between its making and its locking,
    // where another run's sweep may remove it.
    Staged stage (const std::string& target, const void* data, size_t size,
                  const std::function<void (const std::string&)>& madeNotYetLocked = {});

    // Removes from `folder` the temporaries that no live writer holds: those
    // of runs that were killed. Only names `stage` makes are touched.
    // Returns how many went.
    int sweep (const std::string& folder);

    // ".vorla-" and six letters or digits, then ".tmp": the names `stage` makes.
    bool isTemporaryName (const char* name);
}
