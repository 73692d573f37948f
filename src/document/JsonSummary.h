#pragma once

#include "document/ChordDocument.h"

// One machine-readable summary of a song's analysis: the spans with start,
// end, label and review flag, the key, the detected tempo and its
// stability, the duration, and the beats with their places in the bar and
// the meter. Numbers are written as the analysis file
// writes them, so both read back to the same values.
namespace JsonSummary
{
    // Labels and key shown with `transpose` and `capo` as the app's chart
    // shows them; a key, tempo or meter that was not found is null, the
    // beats an empty list without a detected beat grid.
    juce::String write (const ChordDocument& document, int transpose, int capo);
}
