#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

// Text files from other systems: which encoding their bytes are in, and the
// text they hold. Detection is uchardet's, conversion iconv's.
namespace TextEncoding
{
    struct Found
    {
        juce::String name;       // an iconv name: "UTF-8", "UTF-16LE", "GB18030"…; empty when nothing fits
        size_t markLength = 0;   // bytes of the byte-order mark in front, if any
    };

    // A byte-order mark decides; then strict UTF-8; then uchardet. When
    // uchardet names a one-byte code page or nothing, GB18030 is taken if the
    // bytes read as GB18030: a line or two of Chinese is too short for the
    // detector, and it is the encoding Chinese text files most often have.
    Found detect (const void* data, size_t size);

    // The bytes read as `encoding`, as UTF-8 bytes (control characters, NUL
    // included, are left for the caller to judge), or nothing when they hold
    // a sequence the encoding does not have or iconv does not know the name.
    std::optional<std::string> decode (const void* data, size_t size, const juce::String& encoding);
}
