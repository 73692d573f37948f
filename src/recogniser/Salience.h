#pragma once

#include "recogniser/Chroma.h"

#include <ostream>
#include <vector>

namespace Recogniser
{
// Turns one frame's chroma into a probability-like salience per chord
// (summing to 1): 1.3 to the power of the chord's match with the profile,
// "N" damped to 0.7 of its match. Matches above 200 are clipped; the first
// time that happens while `warned` is false a warning goes to diagnostics
// and `warned` is set.
std::vector<double> chordSalience (const Chroma& chroma,
                                   const std::vector<float>& profiles,
                                   bool& warned,
                                   std::ostream& diagnostics);

// The same without the warning: *firstExtreme receives the first match
// above 200 in chord order, or stays untouched when there is none.
std::vector<double> chordSalience (const Chroma& chroma, const std::vector<float>& profiles, double* firstExtreme);

// The warning for an extreme match.
void warnExtreme (std::ostream& diagnostics, double match);
} // namespace Recogniser
