#pragma once

#include "analysis/Tempo.h"

#include <vector>

// The tempo a beat grid keeps, and how far it can be trusted.
namespace BeatTempo
{
// bpm: the median beat interval, each measured over a run of beats so
// that the onset function's 11.6 ms steps do not show; rounded to 0.1.
// stable: nearly all of the song keeps within a few per cent of it (a
// drift of a few per cent or a change of tempo is not stable). The note
// says which. Needs at least two beats; fewer give bpm 0 and the note that
// no reliable tempo was found.
TempoAnalysis::Result of (const std::vector<double>& beatTimes);
}
