#pragma once

#include "document/ChordDocument.h"

// One machine-readable summary of a song's analysis: the spans with start,
// end, label and review flag, the key, the detected tempo and its
// stability, and the duration. Numbers are written as the analysis file
// writes them, so both read back to the same values.
namespace JsonSummary
{
    // Labels and key shown with `transpose` and `capo` as the app's chart
    // shows them; a key or tempo that was not found is null.
    juce::String write (const ChordDocument& document, int transpose, int capo);
}
