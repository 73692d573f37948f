/*
 * Builds the song summary as a tree of JUCE dynamic objects and turns it into JSON text at the
 * end. Song-wide fields go in first, then the chord spans, then the beats and the meter. The song
 * key is worked out once, up front, because each span's label is spelled against it. Values that
 * were not found are stored as an empty var, which JSON prints as null, so their names stay
 * present.
 */
#include "document/JsonSummary.h"
#include "document/BeatGrid.h"
#include "document/Harmony.h"

namespace JsonSummary
{
    juce::String write (const ChordDocument& document, int transpose, int capo)
    {
        auto* root = new juce::DynamicObject();
        // The var shares ownership of the object, so root stays valid while summary lives and must
        // not be deleted by hand.
        const juce::var summary (root);

        const auto key = Harmony::songKey (document);

        root->setProperty ("file", document.source);
        root->setProperty ("title", document.title);
        root->setProperty ("artist", document.artist);
        root->setProperty ("duration", document.duration);
        root->setProperty ("key", key.isEmpty() ? juce::var() : juce::var (Harmony::displayed (key, transpose, capo, key)));
        root->setProperty ("transpose", transpose);
        root->setProperty ("capo", capo);
        root->setProperty ("detectedBpm", document.detectedBpm > 0 ? juce::var (document.detectedBpm) : juce::var());
        root->setProperty ("tempoStable", document.tempoStable);
        root->setProperty ("tempoNote", document.tempoNote);
        root->setProperty ("warning", document.warning);

        juce::Array<juce::var> spans;
        for (const auto& span : document.chords)
        {
            auto* s = new juce::DynamicObject();
            s->setProperty ("start", span.start);
            s->setProperty ("end", span.end);
            s->setProperty ("label", Harmony::displayed (span.label, transpose, capo, key));
            s->setProperty ("review", span.review);
            spans.add (juce::var (s));
        }
        root->setProperty ("spans", spans);

        // The detected beat grid: each beat's time and place in its bar
        // (null where not known); a captured tempo map is not one.
        juce::Array<juce::var> beats;
        const bool grid = BeatGrid::present (document);
        if (grid)
        {
            for (const auto& point : document.tempo)
            {
                auto* b = new juce::DynamicObject();
                b->setProperty ("time", point.time);
                // A place in the bar counts from 1; zero or less means it is not known.
                b->setProperty ("beat", point.barBeat > 0 ? juce::var (point.barBeat) : juce::var());
                beats.add (juce::var (b));
            }
        }
        root->setProperty ("beats", beats);
        // Beats per bar are asked for only when there is a grid: 3 gives "3/4", while 0 leaves the
        // meter null.
        const int perBar = grid ? BeatGrid::beatsPerBar (document.tempo) : 0;
        root->setProperty ("meter", perBar > 0 ? juce::var (juce::String (perBar) + "/4") : juce::var());

        return juce::JSON::toString (summary, false) + "\n";
    }
}
