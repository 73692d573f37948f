#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Which songs one machine of many takes. Every input's share follows from
// its own path relative to its root alone, so machines that list the same
// collection agree without talking, a song added or missing on one machine
// moves no other song, and the shards together are exactly the inputs.
namespace CliShard
{
    struct Shard
    {
        int k = 1;   // 1..n
        int n = 1;
    };

    // "K/N" with 1 <= K <= N <= 1000000; false with a message naming the
    // value otherwise.
    bool parse (const juce::String& text, Shard& shard, juce::String& error);

    // 64-bit FNV-1a of the bytes: fixed by its definition, the same on every
    // machine and in every language, so a lab can work out a song's shard in
    // a few lines of its own.
    std::uint64_t hash (const std::string& key);

    // Shard K of N takes the keys whose hash is K-1 modulo N.
    bool takes (const Shard& shard, const std::string& key);
}
