#pragma once

#include "document/ChordDocument.h"

// A small song that the file forms' tests and the command line's share.
namespace SongFixture
{
    inline ChordSpan span (double start, double end, const char* label, bool review = false)
    {
        ChordSpan s;
        s.start = start;
        s.end = end;
        s.label = label;
        s.review = review;
        return s;
    }

    // Four bars of C, Am, F, G at 100 BPM (2.4 s a bar).
    inline ChordDocument progression()
    {
        ChordDocument d;
        d.source = "/music/song.wav";
        d.title = "song";
        d.duration = 9.6;
        d.detectedBpm = 100.0;
        d.tempoStable = true;
        d.chords.add (span (0.0, 2.4, "C"));
        d.chords.add (span (2.4, 4.8, "Am", true));
        d.chords.add (span (4.8, 7.2, "F"));
        d.chords.add (span (7.2, 9.6, "G"));
        return d;
    }
}
