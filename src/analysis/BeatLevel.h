#pragma once

#include <vector>

// Which pulse of the music is its beat: the level a musician would count.
// A beat tracker locks on to a pulse, but often to twice or half the one a
// musician taps (or a dotted one), because a strong pulse lives on every
// level of the metre. The choice here compares the levels around the
// tracked one by how the onsets fall on them, weighed by how likely each
// tempo is in music at all.
namespace BeatLevel
{
// Positions between two tracked beats that candidate levels are read at,
// and where a level's first pulse may fall: halves of the beat for the
// levels weighed, and finer, so a pulse the tracker placed a little off
// the attacks is read where they are.
inline constexpr int steps = 12;

// The candidate levels in positions per pulse: twice as fast, the tracked
// level, half as fast. The dotted levels (3/2 and 2/3 as fast) were weighed
// too and left out: on the beat benchmark the tracker never locked on to
// one, and offering them only let a grid across the beats win (three
// songs more on a wrong level).
inline constexpr int candidatePulses[] = { 6, 12, 24 };

struct Candidate
{
    int pulse = steps;      // positions per pulse (steps: the tracked level)
    int phase = 0;          // the position of its first pulse
    double bpm = 0.0;
    double strength = 0.0;  // mean onset strength on its pulses
    double salience = 0.0;  // that over the mean of every position
    double between = 0.0;   // onset strength halfway between its pulses over that on them
    double bassEvenness = 0.0; // bass onsets on the weaker over the stronger half of its pulses taken alternately
    double chordBeats = 0.0; // the median number of its pulses a chord lasts; 0: too few chord changes to tell
    double score = 0.0;     // log-likelihood: the higher, the likelier the beat
};

// The onset strength at each position of the tracked beats: beat k's
// position j lies j/steps of the way to beat k + 1; each value is the
// strongest onset within a couple of hops of that place, so a note played
// a little early or late still counts.
template <typename Value>
std::vector<double> positionStrengths (const std::vector<Value>& onsets, const std::vector<double>& beatHops);

// Where chord changes fall, as positions of the tracked beats (fractional):
// change times in hops mapped along `beatHops`; those outside the tracked
// beats are left out.
std::vector<double> changePositions (const std::vector<double>& changeHops, const std::vector<double>& beatHops);

// Every candidate level, scored, the likeliest first. `trackedBpm` is the
// tempo of the tracked beats; `changes` the chord changes' positions (see
// changePositions; empty when the song has none, which leaves the harmony
// out of the choice).
std::vector<Candidate> candidates (const std::vector<double>& positions, const std::vector<double>& bassPositions, double trackedBpm,
                                   const std::vector<double>& changes = {});

// The level moved half a pulse when the chord changes' attacks (the
// strongest onset at each change, from `positions`, see positionStrengths)
// sit consistently between its pulses rather than on them and the onsets
// alone leave the two open: a grid locked on to the off-beats (a
// syncopated bass against a held pad). Unchanged otherwise.
Candidate onTheChanges (Candidate level, const std::vector<double>& changes, const std::vector<double>& positions);

// The beats of a candidate level in hops (fractional), placed along the
// tracked beats so that they follow the same drift and changes.
std::vector<double> beatsAt (const Candidate& level, const std::vector<double>& beatHops);
}
