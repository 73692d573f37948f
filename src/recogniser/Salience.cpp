/*
 * Scores one frame's chroma against each chord profile and normalises the scores to sum to 1. The
 * core overload only reports an extreme match through a pointer; the other wraps it and writes a
 * warning, which leaves callers of the core free to decide when to print.
 */
#include "recogniser/Salience.h"

#include <cmath>

namespace Recogniser
{
void warnExtreme (std::ostream& diagnostics, double match)
{
    diagnostics << "WARNING: interim chroma contains extreme chord value " << match
                << ", clipping this and any others that appear" << std::endl;
}

std::vector<double> chordSalience (const Chroma& chroma,
                                   const std::vector<float>& profiles,
                                   bool& warned,
                                   std::ostream& diagnostics)
{
    // Stays 0 when no match is clipped, since the core writes it only for a match above 200.
    double extreme = 0.0;
    std::vector<double> salience = chordSalience (chroma, profiles, &extreme);
    if (! warned && extreme > 200.0)
    {
        warnExtreme (diagnostics, extreme);
        warned = true;
    }
    return salience;
}

std::vector<double> chordSalience (const Chroma& chroma, const std::vector<float>& profiles, double* firstExtreme)
{
    bool extremeSeen = false;
    // Profiles lie end to end, 24 weights per chord, and the last one is "no chord".
    const size_t chords = profiles.size() / 24;
    std::vector<double> salience (chords, 0.0);
    double total = 0.0;

    for (size_t i = 0; i < chords; ++i)
    {
        double match = 0.0;
        for (size_t l = 0; l < 24; ++l)
            match += (double) (profiles[24 * i + l] * chroma[l]);
        // Damping comes before the clipping test, so a raw "no chord" match of 250 becomes 175 and
        // passes unclipped.
        if (i + 1 == chords)
            match *= 0.7; // "no chord" must win on its own merit

        // Negative matches count as 0, and so does a NaN from corrupt input.
        double exponent = match > 0.0 ? match : 0.0;
        if (match > 200.0)
        {
            if (! extremeSeen && firstExtreme != nullptr)
                *firstExtreme = match;
            extremeSeen = true;
            exponent = 200.0;
        }
        // A match of 0 still yields 1, so an empty chroma spreads evenly over the chords. Matches
        // 2, 0 and 0 give 1.69, 1 and 1, normalised to about 0.46, 0.27 and 0.27.
        salience[i] = std::pow (1.3, exponent);
        total += salience[i];
    }

    if (total > 0.0)
    {
        for (double& s : salience)
            s /= total;
    }
    else if (chords > 0)
    {
        salience[chords - 1] = 1.0;
    }
    return salience;
}
} // namespace Recogniser
