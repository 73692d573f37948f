// Lyrics come from TXT and LRC files and from typing. Whatever the text, the
// parser keeps one entry per line, every time inside the song, and turning the
// list back into text and reading it again gives the same lines.
#include "document/ChordDocument.h"
#include "FuzzCheck.h"

#include <cmath>

namespace
{
constexpr double songLength = 300.0;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = fuzz::text (data, size);

    ChordDocument document;
    document.duration = songLength;
    document.lyrics = ChordDocument::parseLyrics (text, songLength);

    fuzz::require (document.lyrics.size() == juce::StringArray::fromLines (text).size(), "one entry per line");

    for (auto& line : document.lyrics)
        fuzz::require (line.start == -1.0 || (line.start >= 0 && line.start <= songLength), "times inside the song");

    const auto again = ChordDocument::parseLyrics (document.lyricText(), songLength);
    fuzz::require (again.size() == document.lyrics.size(), "the text form keeps every line");

    for (int i = 0; i < again.size(); ++i)
    {
        const auto& before = document.lyrics.getReference (i);
        const auto& after = again.getReference (i);
        fuzz::require (after.text == before.text, "the text form keeps the words");
        fuzz::require ((before.start < 0) == (after.start < 0), "the text form keeps which lines are timed");
        fuzz::require (before.start < 0 || std::abs (after.start - before.start) <= 0.005 + 1e-9,
                 "the text form keeps times to a hundredth of a second");
    }

    return 0;
}
