#include "analysis/AiffHeaderStream.h"

#include <algorithm>
#include <cstring>

namespace AiffHeader
{
namespace
{
constexpr char hiddenName[4] = { 'S', 'K', 'I', 'P' };

bool isHidden (const char* name) { return std::memcmp (name, "COMT", 4) == 0 || std::memcmp (name, "MARK", 4) == 0; }
} // namespace

std::vector<juce::int64> hiddenChunkNames (juce::InputStream& in)
{
    std::vector<juce::int64> names;
    const auto start = in.getPosition();

    char head[12];
    if (in.setPosition (0) && in.read (head, 12) == 12 && std::memcmp (head, "FORM", 4) == 0
        && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0))
    {
        // Chunks as JUCE's reader walks them: a name, a big-endian length,
        // the next chunk at the following even offset.
        auto end = 8 + (juce::int64) juce::ByteOrder::bigEndianInt (head + 4);
        if (const auto total = in.getTotalLength(); total >= 0)
            end = std::min (end, total);

        for (juce::int64 at = 12; at + 8 <= end;)
        {
            char chunk[8];
            if (! in.setPosition (at) || in.read (chunk, 8) != 8)
                break;
            if (isHidden (chunk))
                names.push_back (at);
            const auto chunkEnd = at + 8 + (juce::int64) juce::ByteOrder::bigEndianInt (chunk + 4);
            at = chunkEnd + (chunkEnd & 1);
        }
    }

    in.setPosition (start);
    return names;
}

void hide (const std::vector<juce::int64>& names, juce::int64 position, void* bytes, int count)
{
    // The names are in file order; a read touches the few that overlap it.
    auto* out = static_cast<char*> (bytes);
    for (auto name = std::lower_bound (names.begin(), names.end(), position - 3);
         name != names.end() && *name < position + count; ++name)
        for (int k = 0; k < 4; ++k)
            if (const auto at = *name + k - position; at >= 0 && at < count)
                out[at] = hiddenName[k];
}
}

AiffHeaderStream::AiffHeaderStream (juce::InputStream* s) : source (s)
{
    names = AiffHeader::hiddenChunkNames (*source);
}

int AiffHeaderStream::read (void* destination, int count)
{
    const auto position = source->getPosition();
    const auto got = source->read (destination, count);
    AiffHeader::hide (names, position, destination, got);
    return got;
}

AiffHeaderFile::AiffHeaderFile (const juce::File& source) : juce::FileInputStream (source)
{
    if (openedOk())
        names = AiffHeader::hiddenChunkNames (*this);
}

int AiffHeaderFile::read (void* destination, int count)
{
    const auto position = getPosition();
    const auto got = juce::FileInputStream::read (destination, count);
    AiffHeader::hide (names, position, destination, got);
    return got;
}
