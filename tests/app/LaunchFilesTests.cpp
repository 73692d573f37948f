/*
 * Checks how a launch command line is split into several files to open. Each line is resolved
 * against a temporary folder of real files, and an empty result means the line is not a list of
 * several files.
 */
#include "app/LaunchFiles.h"

#include <gtest/gtest.h>

TEST (LaunchFiles, SeveralFilesFromTheDesktopAreEachTheirOwnPath)
{
    const auto folder = juce::File::createTempFile ("vorla-launch");
    ASSERT_TRUE (folder.createDirectory());
    // "x" and "y.wav" exist beside "x y.wav", so that unquoted line could also be read as two
    // files; the single existing path must win.
    for (const char* name : { "a.wav", "b.flac", "x y.wav", "x", "y.wav", "song.vchord" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("."));
    folder.getChildFile ("sub").createDirectory();
    // Results are compared as absolute paths, even for names given relative to the folder.
    const auto at = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    struct Case { juce::String line; juce::StringArray expected; const char* why; };
    const Case cases[] = {
        { "a.wav b.flac", { at ("a.wav"), at ("b.flac") }, "two files, relative" },
        { at ("a.wav") + " " + at ("song.vchord"), { at ("a.wav"), at ("song.vchord") }, "absolute, as file managers pass them" },
        { "\"x y.wav\" a.wav", { at ("x y.wav"), at ("a.wav") }, "a quoted name with a space among them" },
        { "x y.wav", {}, "the whole line is one existing file: a path with a space, unquoted" },
        { "a.wav missing.wav", {}, "one of them does not exist: left to the single-path rule and its message" },
        { "a.wav sub", {}, "a folder is not a file to open" },
        { "a.wav", {}, "one file is the single-path rule" },
        { "", {}, "nothing" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LaunchFiles::several (c.line, folder), c.expected) << c.why << ": " << c.line;

    folder.deleteRecursively();
}
