#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Streams over an AIFF or AIFC file that hide its comment (COMT) and marker
// (MARK) chunks from JUCE's reader, which turns each entry of them into
// several metadata strings: a file of 600 KB can hold 65,535 comments and as
// many markers, and parsing them takes seconds for a song of one. The app
// uses neither; their chunk names read as an unknown chunk, which every
// AIFF reader skips by its length.
namespace AiffHeader
{
// Where the names of the chunks to hide lie in `in`, which is left where it was.
std::vector<juce::int64> hiddenChunkNames (juce::InputStream& in);

// Renames the hidden chunks within `count` bytes read at `position`.
void hide (const std::vector<juce::int64>& names, juce::int64 position, void* bytes, int count);
}

// Any stream, owned.
class AiffHeaderStream : public juce::InputStream
{
public:
    explicit AiffHeaderStream (juce::InputStream* source);

    // Hands the source back to whoever owned it before.
    juce::InputStream* releaseSource() { return source.release(); }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }
    int read (void* destination, int count) override;

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<juce::int64> names;
};

// A file, for the memory-mapped reader, which parses the header through a
// file stream of its own.
class AiffHeaderFile : public juce::FileInputStream
{
public:
    explicit AiffHeaderFile (const juce::File& source);
    int read (void* destination, int count) override;

private:
    std::vector<juce::int64> names;
};
