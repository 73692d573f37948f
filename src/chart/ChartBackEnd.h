#pragma once

#include "chart/ChordChart.h"

// The platform side of the chart: its typesetter and its PDF writer.
namespace ChartBackEnd
{
    // Lives as long as the process; for the message thread.
    const ChartTypesetter& typesetter();

    // The PDF of the given pages (indices into the layout, in order, each
    // drawn with its own page number of the whole chart). False when the
    // PDF could not be made; `pdf` is then unspecified.
    bool pdf (const ChordChart::Pages& pages, const juce::Array<int>& pageIndices, juce::MemoryBlock& pdf);
}
