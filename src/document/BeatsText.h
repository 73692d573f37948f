#pragma once

#include "document/ChordDocument.h"

// The song's beats as beat-tracking research writes them: one line per
// beat, "time<TAB>place in the bar" (1 = downbeat), the form mir_eval and
// the trackers' own tools read and write.
namespace BeatsText
{
    // Times in seconds with millisecond precision; a beat whose place is not
    // known has its time alone. Empty when the document has no detected
    // beat grid.
    juce::String write (const ChordDocument& document);
}
