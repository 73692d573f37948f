/*
 * Turns the decoder's frame-by-frame result into Vamp features. One walk over the path writes a
 * label at each chord change, holds back the new chord's notes until the next change gives their
 * end, and measures how far the scores moved between neighbouring frames. After it come the
 * likelihoods, the closing label with the last notes, and the change values.
 */
#include "recogniser/ChordFeatures.h"

#include <algorithm>
#include <cmath>

namespace Recogniser
{
namespace
{
Vamp::Plugin::Feature feature (const Vamp::RealTime& time)
{
    Vamp::Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = time;
    return f;
}

Vamp::Plugin::Feature labelled (const Vamp::RealTime& time, const std::string& label)
{
    Vamp::Plugin::Feature f = feature (time);
    f.label = label;
    return f;
}

Vamp::Plugin::Feature valued (const Vamp::RealTime& time, float value)
{
    Vamp::Plugin::Feature f = feature (time);
    f.values.push_back (value);
    return f;
}

// Notes of a chord waiting for the next change to learn their length.
void flushNotes (Vamp::Plugin::FeatureList& pending, const Vamp::RealTime& end, Vamp::Plugin::FeatureList& out)
{
    for (auto& note : pending)
    {
        // Until now the duration held minus the start time, so adding the end gives the length: a
        // chord from 2 s to 5 s yields -2 + 5 = 3 s.
        note.duration = note.duration + end;
        out.push_back (note);
    }
    pending.clear();
}
} // namespace

Vamp::Plugin::FeatureSet chordFeatures (const std::vector<int>& path,
                                        const std::vector<double>& delta,
                                        const std::vector<double>& scale,
                                        const std::vector<Vamp::RealTime>& timestamps,
                                        const std::vector<std::string>& labels,
                                        const std::vector<std::vector<int>>& noteLists)
{
    Vamp::Plugin::FeatureSet set;
    const size_t frames = path.size();
    const size_t chords = labels.size();
    // Frame 0 is read without further checks below, so an empty path has to leave here.
    if (frames == 0 || chords == 0)
        return set;

    auto& chordsOut = set[simpleChordOutput];
    auto& notesOut = set[chordNotesOutput];
    auto& changeOut = set[harmonicChangeOutput];
    auto& likelihoodOut = set[logLikelihoodOutput];

    std::vector<float> change (frames, 0.0f);
    Vamp::Plugin::FeatureList pending;

    chordsOut.push_back (labelled (timestamps[0], labels[(size_t) path[0]]));
    // Starts as the last label, which is "N" in the dictionary, so notes begin with the first
    // other chord from frame 1 on.
    int previousChord = (int) chords - 1;

    for (size_t f = 1; f < frames; ++f)
    {
        const Vamp::RealTime& time = timestamps[f];
        if (path[f] != previousChord)
        {
            chordsOut.push_back (labelled (time, labels[(size_t) path[f]]));
            flushNotes (pending, time, notesOut);
            for (int note : noteLists[(size_t) path[f]])
            {
                Vamp::Plugin::Feature n = valued (time, (float) note);
                n.hasDuration = true;
                n.duration = Vamp::RealTime::zeroTime - time;
                pending.push_back (n);
            }
            previousChord = path[f];
        }

        // How far the decoder's belief moved from one frame to the next.
        const double* p = delta.data() + (f - 1) * chords;
        // delta holds one row of chord scores per frame, one after the other.
        const double* q = delta.data() + f * chords;
        for (size_t j = 0; j < chords; ++j)
        {
            // Summed over the chords this is the relative entropy of row p against row q, near 0
            // when they agree. The floor under q prevents a division by zero, and the added 1e-7
            // keeps the logarithm finite where p is 0.
            const double term = p[j] * std::log (p[j] / std::max (1e-7, q[j]) + 1e-7);
            // The value is stored at the earlier frame of the pair, so the last frame keeps its 0.
            change[f - 1] = (float) ((double) change[f - 1] + term);
        }
    }

    for (size_t f = 0; f < frames; ++f)
        likelihoodOut.push_back (valued (timestamps[f], -(float) std::log (scale[f])));

    chordsOut.push_back (labelled (timestamps[frames - 1], "N"));
    // No change follows the last chord, so its notes are closed at the last frame's time.
    flushNotes (pending, timestamps[frames - 1], notesOut);

    for (size_t f = 0; f < frames; ++f)
        changeOut.push_back (valued (timestamps[f], change[f]));

    return set;
}
} // namespace Recogniser
