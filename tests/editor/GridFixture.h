#pragma once

#include "document/BeatGrid.h"

#include <vector>

// A song's steady beat grid for the window's tests: beats at `bpm` from
// `first` to `duration`, a downbeat every `meter` beats from the first.
inline juce::Array<TempoPoint> steadyGrid (double bpm, double first, int meter, double duration)
{
    std::vector<double> times;
    std::vector<int> inBar;
    for (int k = 0; first + k * 60.0 / bpm <= duration; ++k)
    {
        times.push_back (first + k * 60.0 / bpm);
        inBar.push_back (k % meter + 1);
    }
    return BeatGrid::make (times, inBar);
}
