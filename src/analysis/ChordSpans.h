#pragma once

#include "document/ChordDocument.h"

#include <vamp-hostsdk/Plugin.h>

namespace ChordAnalysis
{
// Turns the recogniser's chord changes (labels at the frames where a chord
// starts, closed by an "N" marker) and its per-frame log-likelihoods into
// the song's timeline from 0 to `duration`. Spans that are very short,
// chordless or less likely than four fifths of the song's frames are
// flagged for review. With no usable chord at all the result is one
// reviewed "N" span over the whole song.
juce::Array<ChordSpan> buildSpans (const Vamp::Plugin::FeatureList& chords,
                                   const Vamp::Plugin::FeatureList& likelihoods,
                                   double duration);

// Marks `start` … `end` as heard to hold no chord: one "N" span flagged for
// review, splitting or trimming the spans it overlaps. What would be left of
// a span shorter than the shortest span a user can keep joins the "N", as
// does an "N" span it touches; spans outside are not changed.
juce::Array<ChordSpan> markNoChord (const juce::Array<ChordSpan>& spans, double start, double end);
}
