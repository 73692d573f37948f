#pragma once

#include "analysis/BeatOnsets.h"

#include <vector>

// Where the beats fall: qm-dsp's tracker on the onset function, and what
// the grid keeps of it once the pulse level is chosen.
namespace BeatPlacement
{
// The tracker's beats sit this much after the attacks they follow: the
// spectral difference peaks once the attack fills the frame past its
// centre. Measured on the rendered beat set.
inline constexpr double trackerLag = 0.017;

// The tracked beats in hops, following the tempo as it drifts or steps.
std::vector<double> track (const BeatAnalysis::Onsets& onsets);

// Beat times in seconds from beats in hops: moved back by the tracker's
// lag behind the attacks, and cut to the stretch where the music plays
// (the tracker carries its grid on into the final chord's ring-out and
// into silence).
std::vector<double> toSeconds (const std::vector<double>& beatHops, const BeatAnalysis::Onsets& onsets);

}
