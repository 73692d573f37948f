#include "document/MidiGridMap.h"
#include "document/BeatGrid.h"

#include <algorithm>
#include <cmath>

namespace MidiGridMap
{
namespace
{
// A tempo event holds 24 bits of microseconds per quarter note.
constexpr double slowestTempo = 0xFFFFFF;

// A first beat this close to the song's start is taken to be on it: the
// file cannot hold a lead-in shorter than a sixteenth without a tempo far
// beyond music, and the error stays within a millisecond.
constexpr double onTheStart = 0.001;

// The longest bar written as one, in beats; a longer stretch between two
// downbeats (a tracker that lost the bar for a while) is cut into bars of
// the song's meter, its odd piece first.
constexpr int longestBar = 16;

// The longest lead-in written, in quarter notes: an hour at 300 BPM.
constexpr double longestLeadIn = 18000;

int stored (double microseconds)
{
    return (int) juce::jlimit (1.0, slowestTempo, std::round (microseconds));
}

// Bars of `meter` sixteenths that fill `length` sixteenths, the odd piece
// first: a pickup's short bar comes before the full ones that lead into
// the first downbeat.
void fill (int length, int meter, std::vector<int>& bars)
{
    if (length <= 0)
        return;
    if (length % meter > 0)
        bars.push_back (length % meter);
    for (int k = 0; k < length / meter; ++k)
        bars.push_back (meter);
}

// A bar of `sixteenths` as a time signature: in quarters where it is whole
// quarters, else in eighths, else in sixteenths.
Meter meterOf (double quarter, int sixteenths)
{
    if (sixteenths % 4 == 0)
        return { quarter, sixteenths / 4, 4 };
    if (sixteenths % 2 == 0)
        return { quarter, sixteenths / 2, 8 };
    return { quarter, sixteenths, 16 };
}

// The tempo events: the lead-in's, then one per beat. Each beat's tempo is
// what takes the file from where the events so far have brought it to the
// next beat's time, so the rounding to whole microseconds never adds up.
void addTempos (const juce::Array<TempoPoint>& grid, Map& map)
{
    const auto& first = grid.getReference (0);
    const double firstTempo = std::isfinite (first.bpm) && first.bpm > 0 ? first.bpm : 120.0;
    // Bounded far beyond any song (a damaged file may hold any time), so
    // the bars below stay countable.
    const double lead = std::isfinite (first.time) ? juce::jlimit (0.0, longestLeadIn, first.time * firstTempo / 60.0) : 0.0;
    double leadIn = std::round (lead * 4.0) / 4.0;
    if (leadIn == 0 && first.time > onTheStart)
        leadIn = 0.25;
    map.leadIn = leadIn;

    double written = 0;   // microseconds from the file's start
    if (leadIn > 0)
    {
        const int microseconds = stored (first.time * 1e6 / leadIn);
        map.tempos.push_back ({ 0.0, microseconds });
        map.starts.push_back (0.0);
        written = microseconds * leadIn;
    }

    for (int k = 0; k < grid.size(); ++k)
    {
        const auto& point = grid.getReference (k);
        const double wanted = k + 1 < grid.size() ? grid.getReference (k + 1).time * 1e6 - written
                                                  : 60e6 / (point.bpm > 0 ? point.bpm : firstTempo);
        const int microseconds = stored (wanted);
        map.tempos.push_back ({ leadIn + k, microseconds });
        map.starts.push_back (written * 1e-6);
        written += microseconds;
    }
}

void addMeters (const juce::Array<TempoPoint>& grid, Map& map)
{
    std::vector<int> downbeats;
    for (int k = 0; k < grid.size(); ++k)
        if (grid.getReference (k).barBeat == 1)
            downbeats.push_back (k);
    const int perBar = BeatGrid::beatsPerBar (grid);
    const int meter = 4 * (perBar >= 1 && perBar <= longestBar ? perBar : 4);
    if (downbeats.empty())
        downbeats.push_back (0);

    // Every bar from the file's start up to the last downbeat, then the one
    // that goes on from there, in sixteenths.
    auto between = [&] (size_t i) { return downbeats[i + 1] - downbeats[i]; };
    const int firstBar = downbeats.size() > 1 && between (0) <= longestBar ? 4 * between (0) : meter;
    std::vector<int> bars;
    fill ((int) std::lround (map.leadIn * 4) + 4 * downbeats.front(), firstBar, bars);
    int last = firstBar;
    for (size_t i = 0; i + 1 < downbeats.size(); ++i)
    {
        if (between (i) <= longestBar)
            bars.push_back (last = 4 * between (i));
        else
            fill (4 * between (i), last = meter, bars);
    }
    bars.push_back (last);

    int position = 0;
    for (int bar : bars)
    {
        const auto next = meterOf (position / 4.0, bar);
        if (map.meters.empty() || map.meters.back().numerator != next.numerator
            || map.meters.back().denominator != next.denominator)
            map.meters.push_back (next);
        position += bar;
    }
}
} // namespace

double Map::quarterAt (double seconds) const
{
    if (tempos.empty())
        return 0.0;
    const auto after = std::upper_bound (starts.begin(), starts.end(), seconds);
    const auto k = after == starts.begin() ? size_t { 0 } : (size_t) (after - starts.begin()) - 1;
    return std::max (0.0, tempos[k].quarter + (seconds - starts[k]) * 1e6 / tempos[k].microseconds);
}

Map of (const juce::Array<TempoPoint>& grid)
{
    Map map;
    if (grid.size() < 2)
        return map;
    addTempos (grid, map);
    addMeters (grid, map);
    return map;
}
}
