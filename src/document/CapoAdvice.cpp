/*
 * Rates each capo fret by how hard the song's chords are to hold there. chordsOf first folds the
 * timeline into one entry per chord name with its total time. rank then renames those chords for
 * each fret, looks up their shapes, sums the weighted difficulties, words a reason and sorts by
 * cost. The times are gathered once, before any renaming, so they serve every fret.
 */
#include "document/CapoAdvice.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"

#include <algorithm>
#include <map>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

struct Chord
{
    juce::String label;
    double seconds = 0;
    double firstStart = 0;
};

// The song's chords with how long each sounds in all, in order of first
// appearance; "N" and labels that do not parse are left out.
std::vector<Chord> chordsOf (const ChordDocument& document)
{
    std::vector<Chord> chords;
    for (const auto& span : document.chords)
    {
        const auto symbol = ChordSymbol::parse (span.label);
        if (! symbol.valid || symbol.root < 0)
            continue;
        // Entries are keyed by the parsed name, so labels that yield the same name share one
        // total.
        const auto name = symbol.name();
        auto found = std::find_if (chords.begin(), chords.end(), [&] (const Chord& c) { return c.label == name; });
        if (found == chords.end())
            chords.push_back ({ name, 0.0, span.start });
        // push_back leaves the old end iterator invalid, hence the second search.
        found = std::find_if (chords.begin(), chords.end(), [&] (const Chord& c) { return c.label == name; });
        found->seconds += std::max (0.0, span.end - span.start);
    }
    return chords;
}
} // namespace

namespace CapoAdvice
{
std::vector<Suggestion> rank (const ChordDocument& document, int transpose, Instrument instrument)
{
    const auto chords = chordsOf (document);
    double total = 0;
    for (const auto& chord : chords)
        total += chord.seconds;
    if (chords.empty())
        return {};

    const auto key = Harmony::songKey (document);
    std::vector<Suggestion> suggestions;
    for (int capo = 0; capo <= highestCapo; ++capo)
    {
        Suggestion suggestion;
        suggestion.capo = capo;
        double barreSeconds = 0;
        juce::StringArray names, barres, missing;

        for (const auto& chord : chords)
        {
            const auto name = Harmony::displayed (chord.label, transpose, capo, key);
            const auto shape = ChordShapes::shape (name, instrument);
            // Chords of no length still count a little: the player must
            // still be able to hold them.
            const double weight = total > 0 ? chord.seconds / total : 1.0 / (double) chords.size();
            // A chord sounding 1 s out of 200 s would weigh 0.005 and is raised to 0.01.
            suggestion.cost += ChordShapes::difficulty (shape) * std::max (weight, 0.01);
            names.add (name);
            if (! shape.found())
                missing.add (name);
            else if (shape.barreFret > 0 && shape.barreTo - shape.barreFrom >= 2)
            {
                // Barres whose ends lie less than two apart stay out of the reason, though their
                // difficulty is already in the cost.
                barres.add (name);
                barreSeconds += chord.seconds;
            }
        }

        // "变调夹第 3 品：C、Am、Em、F、G 指型，1 个横按和弦（F，占 25% 时长）"
        auto reason = (capo == 0 ? utf8 ("不夹变调夹") : utf8 ("变调夹第 ") + juce::String (capo) + utf8 (" 品"))
                      + utf8 ("：") + names.joinIntoString (utf8 ("、"), 0, 6) + (names.size() > 6 ? utf8 (" 等") : juce::String())
                      + utf8 (" 指型，");
        if (barres.isEmpty())
            reason << utf8 ("无横按和弦");
        else
        {
            reason << barres.size() << utf8 (" 个横按和弦（") << barres.joinIntoString (utf8 ("、"), 0, 4)
                   << (barres.size() > 4 ? utf8 (" 等") : juce::String());
            // 30 s of barre chords in 120 s of chords gives 25; with no sounding time the share is
            // left out, as it would divide by zero.
            if (total > 0)
                reason << utf8 ("，占 ") << juce::roundToInt (100.0 * barreSeconds / total) << utf8 ("% 时长");
            reason << utf8 ("）");
        }
        if (! missing.isEmpty())
            reason << utf8 ("，") << missing.joinIntoString (utf8 ("、")) << utf8 (" 无指型");
        suggestion.reason = reason;
        suggestions.push_back (suggestion);
    }

    // The list is built in rising fret order, so a stable sort keeps ties that way; the 1e-9
    // margin keeps rounding noise from deciding.
    std::stable_sort (suggestions.begin(), suggestions.end(),
                      [] (const Suggestion& a, const Suggestion& b) { return a.cost < b.cost - 1e-9; });
    return suggestions;
}
} // namespace CapoAdvice
