#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>

// A private folder (mode 0700) for one run of the command: names JUCE can
// open for inputs whose path is not UTF-8 (a link to each), and the files the
// MIDI and chart writers write before their bytes become a song's outputs.
// Removed with everything in it when the run ends.
//
// A run that is killed cannot remove it, so the folder is locked
// (TemporaryLock) while its run lives, and each new run first removes the
// folders of this kind that no live run holds.
class CliScratch
{
public:
    // `madeNotYetLocked`, when given, is called with the new folder's path
    // in the moment between its making and its locking, where another run's
    // sweep may remove it.
    explicit CliScratch (const std::function<void (const std::string&)>& madeNotYetLocked = {});
    ~CliScratch();

    CliScratch (const CliScratch&) = delete;
    CliScratch& operator= (const CliScratch&) = delete;

    // A name JUCE opens as `path`: the path itself when it is UTF-8, else a
    // link to it here with the same extension. Empty when none can be made.
    juce::File readable (const std::string& path);

    // A new file name here, ending in `extension`; empty without a folder.
    juce::File fresh (const char* extension);

    // Why the folder could not be made; empty when it was.
    juce::String problem() const { return error; }

    // The folder itself, as bytes; empty when it could not be made.
    const std::string& path() const { return folder; }

    // Where the folders go: TMPDIR when it is an absolute UTF-8 path, else /tmp.
    static std::string base();

    // Removes from `base` this user's scratch folders that no live run
    // holds; returns how many went.
    static int sweep (const std::string& base);

    // "vorla-chord-" and six letters or digits, as mkdtemp makes them, but
    // not "vorla-chord-" and the user's id: the app's own hand-off folder
    // for a second launch may have that name in the same place.
    static bool isScratchName (const char* name, unsigned userId);

private:
    std::string folder;
    int lock = -1;
    juce::String error;
    std::atomic<int> next { 0 };
};
