#include "document/ChordDocument.h"
#include "document/Harmony.h"

#include <gtest/gtest.h>

namespace
{
ChordDocument progression (std::initializer_list<const char*> labels, double seconds = 4)
{
    ChordDocument doc;
    double t = 0;
    for (auto* label : labels)
    {
        ChordSpan span;
        span.start = t;
        span.end = t + seconds;
        span.label = label;
        doc.chords.add (span);
        t += seconds;
    }
    doc.duration = t;
    return doc;
}

TEST (KeyEstimate, FindsTheKeyOfCommonProgressions)
{
    struct Case { std::initializer_list<const char*> labels; double seconds; const char* key; };
    const Case cases[] = {
        { { "C", "F", "G", "C" }, 4, "C" },
        { { "Am", "Dm", "E", "Am" }, 4, "Am" },
        { { "G", "C", "D", "G" }, 4, "G" },
        { { "C" }, 10, "C" },
        { { "C" }, 1.5, "" },                   // under 2 s in all
        { { "N", "N" }, 10, "" },
        { {}, 4, "" },
        { { "Xyz", "Cmaj9", "N" }, 10, "" },    // nothing usable
        { { "Bb", "Eb", "F", "Bb" }, 4, "Bb" },
        { { "F#m", "Bm", "C#7", "F#m" }, 4, "F#m" },
        { { "C/G" }, 10, "C" },                 // the bass does not count
    };

    for (auto& c : cases)
        EXPECT_EQ (Harmony::estimate (progression (c.labels, c.seconds)), juce::String (c.key))
            << (c.labels.size() > 0 ? *c.labels.begin() : "(none)") << " " << c.seconds;
}

TEST (KeyEstimate, IgnoresSpansThatDoNotRunForward)
{
    auto doc = progression ({ "C", "F", "G", "C" });
    // A long backwards span of a foreign chord would swing the key if it counted.
    ChordSpan backwards;
    backwards.start = 100;
    backwards.end = 0;
    backwards.label = "F#";
    doc.chords.add (backwards);
    EXPECT_EQ (Harmony::estimate (doc), "C");

    // Two seconds exactly is enough; a hair less is not.
    EXPECT_EQ (Harmony::estimate (progression ({ "C", "F", "G", "C" }, 0.5)), "C");
    EXPECT_EQ (Harmony::estimate (progression ({ "C", "F", "G", "C" }, 0.499)), "");
}

TEST (KeyEstimate, WeakMatchesGiveNoKeyAndTiesGoToTheEarlierRoot)
{
    // Tritone-related pairs fit no key profile well (best scores about 0.16
    // and 0.28): nothing above the 0.3 floor, so no key.
    EXPECT_EQ (Harmony::estimate (progression ({ "Caug", "F#aug" })), "");
    EXPECT_EQ (Harmony::estimate (progression ({ "Csus2", "F#sus2" })), "");

    // Three augmented triads a major third apart give the same weight to C, E
    // and G#: C, E and Ab major score exactly alike, and C comes first.
    EXPECT_EQ (Harmony::estimate (progression ({ "Caug", "Eaug", "G#aug" })), "C");
    EXPECT_EQ (Harmony::estimate (progression ({ "G#aug", "Caug", "Eaug" })), "C");
}

TEST (KeySummary, ReadsSoundingKeyCapoAndShape)
{
    struct Case { const char* keyOverride; std::initializer_list<const char*> labels; int capo; int transpose; const char* expected; };
    const Case cases[] = {
        { "C", {}, 2, 2, "发声 D / Capo 2 品 / 指型 C" },
        { "", {}, 0, 0, "发声 待确认 / Capo 0 品 / 指型 待确认" },
        { "", { "Am", "Dm", "E", "Am" }, 3, 0, "发声 Am / Capo 3 品 / 指型 F#m" },
        { "Hm", {}, 1, 5, "发声 Hm / Capo 1 品 / 指型 Hm" },
        { "Am", { "C", "F", "G", "C" }, 0, -2, "发声 Gm / Capo 0 品 / 指型 Gm" },
    };

    for (auto& c : cases)
    {
        auto doc = progression (c.labels);
        doc.keyOverride = c.keyOverride;
        doc.capoFret = c.capo;
        EXPECT_EQ (Harmony::summary (doc, c.transpose), juce::String::fromUTF8 (c.expected));
    }
}
} // namespace
