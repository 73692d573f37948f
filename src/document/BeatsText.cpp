/*
 * Walks the tempo map in stored order, building one line per point, and returns early with empty
 * text when BeatGrid::present says no.
 */
#include "document/BeatsText.h"
#include "document/BeatGrid.h"

namespace BeatsText
{
    juce::String write (const ChordDocument& document)
    {
        juce::String text;
        if (! BeatGrid::present (document))
            return text;
        for (const auto& point : document.tempo)
        {
            text << juce::String (point.time, 3);
            if (point.barBeat > 0)
                text << "\t" << point.barBeat;
            text << "\n";
        }
        return text;
    }
}
