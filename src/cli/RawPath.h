#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Paths as the file system holds them: bytes, which need not be UTF-8 (a
// Windows zip's names are often GBK). A juce::String decodes a path as UTF-8
// and loses what is not, so the command line keeps its paths as bytes and
// turns one into text only to show it.
namespace RawPath
{
    bool isUtf8 (const std::string& bytes);

    // The path for a terminal or a result line: a name that is UTF-8 as it
    // is; in a name that is not, every byte above ASCII as "\xNN"; control
    // characters as "\xNN" too, and a backslash as "\\", so an escape is
    // never ambiguous.
    juce::String shown (const std::string& bytes);

    // A path JUCE holds, as bytes.
    std::string of (const juce::File& file);

    std::string folderOf (const std::string& path);      // "/a/b" of "/a/b/c.wav"; "/" of "/c.wav"
    std::string nameOf (const std::string& path);        // "c.wav"
    std::string stemOf (const std::string& name);        // "c" of "c.wav"; ".hidden" stays as it is
    std::string join (const std::string& folder, const std::string& name);

    // The whole file, when it opens and is at most `limit` bytes; `error`
    // holds the errno otherwise (EFBIG for a larger file).
    bool read (const std::string& path, size_t limit, std::string& bytes, int& error);
}
