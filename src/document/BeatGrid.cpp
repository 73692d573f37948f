/*
 * Builds a beat grid from detected beat times and answers questions about it: tempo, bar length,
 * downbeats, and conversion between seconds and beats. Conversion finds the point in force and
 * extends its tempo in a straight line, also before the first point and after the last. The
 * searches are binary, so points must be in ascending order of time and beat. The line fit at the
 * end works on plain numbers and does not touch a grid.
 */
#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace BeatGrid
{
namespace
{
// The point in force at `time`: the last one not after it, the first one
// before them all.
const TempoPoint& inForceAt (const juce::Array<TempoPoint>& grid, double time)
{
    // The grid must not be empty, since the first element is the fallback; beatAt checks this
    // before calling.
    const auto after = std::upper_bound (grid.begin(), grid.end(), time,
                                         [] (double t, const TempoPoint& p) { return t < p.time; });
    return after == grid.begin() ? grid.getReference (0) : *(after - 1);
}
} // namespace

bool present (const ChordDocument& document)
{
    return ! document.captured && document.tempo.size() >= 2;
}

juce::Array<TempoPoint> make (const std::vector<double>& times, const std::vector<int>& inBar)
{
    juce::Array<TempoPoint> grid;
    grid.ensureStorageAllocated ((int) times.size());
    for (size_t k = 0; k < times.size(); ++k)
    {
        // The last beat keeps the tempo that led to it.
        const auto interval = k + 1 < times.size() ? times[k + 1] - times[k] : k > 0 ? times[k] - times[k - 1] : 0.5;
        // Times 1.0, 1.5 and 2.1 give 120, 100 and 100 bpm. A lone beat, or an interval that is
        // not positive, gets 120, so timeAt has no zero tempo to divide by in a grid made here. A
        // beat with no entry in inBar gets 0, which does not count as a downbeat.
        grid.add ({ times[k], (double) k, interval > 0 ? 60.0 / interval : 120.0, k < inBar.size() ? inBar[k] : 0 });
    }
    return grid;
}

std::vector<double> times (const juce::Array<TempoPoint>& grid)
{
    std::vector<double> result;
    result.reserve ((size_t) grid.size());
    for (const auto& point : grid)
        result.push_back (point.time);
    return result;
}

// Counts the distances between neighbouring downbeats and returns the most frequent one. Beats
// before the first downbeat and after the last do not count, so a pickup or a cut-off ending
// cannot distort the result. It is 0 when there is no downbeat.
int beatsPerBar (const juce::Array<TempoPoint>& grid)
{
    std::map<int, int> lengths;
    int last = -1;
    for (int k = 0; k < grid.size(); ++k)
    {
        if (grid.getReference (k).barBeat != 1)
            continue;
        if (last >= 0)
            ++lengths[k - last];
        last = k;
    }
    if (lengths.empty())
    {
        // One downbeat only: the places counted up to it tell the bar.
        int highest = 0;
        for (const auto& point : grid)
            highest = std::max (highest, point.barBeat);
        return last >= 0 ? highest : 0;
    }
    // The map is ordered by length and max_element keeps the first maximum, so a tie goes to the
    // shorter bar.
    return std::max_element (lengths.begin(), lengths.end(),
                             [] (const auto& a, const auto& b) { return a.second < b.second; })->first;
}

// Uses the median interval, so a few missed or doubled beats hardly move the tempo.
double tempo (const juce::Array<TempoPoint>& grid)
{
    if (grid.size() < 2)
        return 0.0;
    std::vector<double> intervals;
    for (int k = 1; k < grid.size(); ++k)
        intervals.push_back (grid.getReference (k).time - grid.getReference (k - 1).time);
    const auto middle = intervals.begin() + (long) intervals.size() / 2;
    std::nth_element (intervals.begin(), middle, intervals.end());
    auto median = *middle;
    // nth_element leaves the smaller half unsorted before middle, and its maximum is the other
    // central value. Intervals 0.5, 0.5, 0.6 and 1.0 give 0.55 seconds, about 109 bpm.
    if (intervals.size() % 2 == 0)
        median = (median + *std::max_element (intervals.begin(), middle)) / 2.0;
    return median > 0 ? 60.0 / median : 0.0;
}

double beatAt (const juce::Array<TempoPoint>& grid, double time)
{
    if (grid.isEmpty())
        return 0.0;
    const auto& point = inForceAt (grid, time);
    // With beat 0 at 1.0 s and 120 bpm, 1.25 s is beat 0.5, and 0.5 s is beat -1.
    return point.beat + (time - point.time) * point.bpm / 60.0;
}

double timeAt (const juce::Array<TempoPoint>& grid, double beat)
{
    if (grid.isEmpty())
        return 0.0;
    const auto after = std::upper_bound (grid.begin(), grid.end(), beat,
                                         [] (double b, const TempoPoint& p) { return b < p.beat; });
    const auto& point = after == grid.begin() ? grid.getReference (0) : *(after - 1);
    // The inverse of beatAt; the tempo in force must not be zero.
    return point.time + (beat - point.beat) * 60.0 / point.bpm;
}

int nearest (const juce::Array<TempoPoint>& grid, double time)
{
    if (grid.isEmpty())
        return -1;
    const auto after = std::lower_bound (grid.begin(), grid.end(), time,
                                         [] (const TempoPoint& p, double t) { return p.time < t; });
    const auto index = (int) (after - grid.begin());
    if (index == 0)
        return 0;
    if (index == grid.size())
        return index - 1;
    // A time exactly halfway between two beats goes to the earlier one.
    return time - grid.getReference (index - 1).time <= grid.getReference (index).time - time ? index - 1 : index;
}

std::vector<double> downbeats (const juce::Array<TempoPoint>& grid)
{
    std::vector<double> result;
    for (const auto& point : grid)
        if (point.barBeat == 1)
            result.push_back (point.time);
    return result;
}

// Least-squares fit of y on x, returning the slope and then the intercept. Surplus values in the
// longer vector are ignored.
Line line (const std::vector<double>& x, const std::vector<double>& y)
{
    const auto count = std::min (x.size(), y.size());
    if (count == 0)
        return {};
    double meanX = 0.0, meanY = 0.0;
    for (size_t k = 0; k < count; ++k)
    {
        meanX += x[k] / (double) count;
        meanY += y[k] / (double) count;
    }
    double covariance = 0.0, variance = 0.0;
    for (size_t k = 0; k < count; ++k)
    {
        covariance += (x[k] - meanX) * (y[k] - meanY);
        variance += (x[k] - meanX) * (x[k] - meanX);
    }
    // When the x values are all equal, or there is one point, the slope is 0 and the line runs
    // flat through the mean of y.
    const auto slope = variance > 0.0 ? covariance / variance : 0.0;
    return { slope, meanY - slope * meanX };
}

// Takes the indices 0, 1, 2 and so on as x, so the slope is the change in y per step. A count of
// zero or less gives the empty result.
Line line (const double* y, int count)
{
    std::vector<double> x ((size_t) std::max (count, 0));
    for (int k = 0; k < count; ++k)
        x[(size_t) k] = k;
    return line (x, std::vector<double> (y, y + std::max (count, 0)));
}
}
