// Analysis files come from anywhere: a second launch, a drop, a file shared
// by someone else. Whatever the bytes, reading one must end, stay in bounds,
// and either refuse the file or give a document within the limits that a
// write and a second read keep as it is.
#include "document/DocumentFile.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"
#include "FuzzCheck.h"

#include <cmath>

namespace
{
void checkLimits (const ChordDocument& d)
{
    fuzz::require (d.duration > 0 && d.duration <= 900, "duration within 0..900");
    fuzz::require (d.bpm >= 20 && d.bpm <= 300, "bpm within 20..300");
    fuzz::require (d.capoFret >= 0 && d.capoFret <= 12, "capo within 0..12");
    fuzz::require (d.displayTranspose >= -24 && d.displayTranspose <= 24, "transpose within -24..24");
    fuzz::require (d.detectedBpm >= 0 && d.detectedBpm <= 300, "detected tempo within 0..300");
    fuzz::require (d.gridOffset >= 0 && d.gridOffset <= d.duration, "grid offset inside the song");

    double previousStart = 0;
    for (auto& span : d.chords)
    {
        fuzz::require (std::isfinite (span.start) && std::isfinite (span.end), "finite span times");
        fuzz::require (span.start >= 0 && span.end > span.start && span.end <= d.duration + 0.01, "spans inside the song");
        fuzz::require (span.start >= previousStart, "spans ordered by start");
        fuzz::require (ChordSymbol::parse (span.label).valid, "only readable labels");
        previousStart = span.start;
    }

    for (auto& line : d.lyrics)
        fuzz::require (std::isfinite (line.start) && line.start >= -1 && line.start <= d.duration, "lyric times inside the song");

    for (auto& point : d.tempo)
        fuzz::require (std::isfinite (point.time) && std::isfinite (point.beat) && point.bpm >= 15 && point.bpm <= 750,
                 "tempo points within limits");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = fuzz::text (data, size);
    const juce::File folder ("/nonexistent/vorla-fuzz");

    const auto reading = DocumentFile::parse (text, folder);

    if (reading.outcome != DocumentFile::Outcome::ok)
    {
        fuzz::require (DocumentFile::message (reading.outcome).isNotEmpty(), "a refused file has a message");
        return 0;
    }

    const auto& document = reading.document;
    checkLimits (document);

    // What the app shows right after opening.
    Harmony::summary (document, 0);

    // Saving what was opened and opening it again keeps the document.
    const auto again = DocumentFile::parse (DocumentFile::text (document), folder);
    fuzz::require (again.outcome == DocumentFile::Outcome::ok, "a saved document opens again");
    fuzz::require (again.document.chords.size() == document.chords.size(), "saving keeps every chord");
    fuzz::require (again.document.lyrics.size() == document.lyrics.size(), "saving keeps every lyric line");
    fuzz::require (again.document.tempo.size() == document.tempo.size(), "saving keeps every tempo point");
    fuzz::require (again.document.title == document.title && again.document.source == document.source,
             "saving keeps the texts");

    return 0;
}
