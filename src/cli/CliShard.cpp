/*
 * Splits a collection between machines by hashing each song's key and comparing the remainder with
 * the shard number.
 */
#include "cli/CliShard.h"

namespace CliShard
{
bool parse (const juce::String& text, Shard& shard, juce::String& error)
{
    const auto k = text.upToFirstOccurrenceOf ("/", false, false);
    const auto n = text.fromFirstOccurrenceOf ("/", false, false);
    // Without a slash n is empty and the text is refused. Seven digits at most keep getIntValue
    // from overflowing.
    const bool digits = k.isNotEmpty() && n.isNotEmpty() && k.length() <= 7 && n.length() <= 7
                        && k.containsOnly ("0123456789") && n.containsOnly ("0123456789");
    if (! digits || k.getIntValue() < 1 || n.getIntValue() > 1000000 || k.getIntValue() > n.getIntValue())
    {
        error = "--shard " + text + juce::String::fromUTF8 ("：应为 K/N，1 ≤ K ≤ N（例如 --shard 2/8）");
        return false;
    }
    shard.k = k.getIntValue();
    shard.n = n.getIntValue();
    return true;
}

std::uint64_t hash (const std::string& key)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Unsigned, because a negative char would sign-extend and flip the upper bits of the hash.
    for (unsigned char byte : key)
    {
        h ^= byte;
        h *= 0x100000001b3ull;
    }
    return h;
}

bool takes (const Shard& shard, const std::string& key)
{
    // Shard 2/8 takes remainder 1. The parser's 1 ≤ K ≤ N keeps the divisor above zero.
    return hash (key) % (std::uint64_t) shard.n == (std::uint64_t) (shard.k - 1);
}
}
