/*
 * Estimates a song's key from its chord spans and formats a line with the sounding key and the
 * capo shape key. The estimate sums weighted chord tones per pitch class, scores that histogram
 * against a major and a minor profile on each of the twelve tonics, and keeps the best. The
 * summary line gets its key through songKey, which estimates only when the document has no chosen
 * key. An empty string means no key.
 */
#include "document/Harmony.h"
#include "document/ChordDocument.h"
#include "document/ChordSymbol.h"

#include <array>
#include <cmath>

// Krumhansl–Schmuckler: a duration-weighted pitch-class histogram of the
// chord tones, correlated with the Krumhansl–Kessler key profiles.
namespace
{
using Profile = std::array<double, 12>;

constexpr Profile majorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr Profile minorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
// Sum of squared deviations of majorProfile from its mean, worked out ahead for the score's
// denominator; minorSquares is the same for minorProfile. Changing a profile value means
// recomputing its constant.
constexpr double majorSquares = 19.146225;
constexpr double minorSquares = 16.007091666666668;
constexpr double minimumScore = 0.3;
constexpr double minimumSeconds = 2.0;

Profile centred (const Profile& p)
{
    double mean = 0;
    for (auto v : p) mean += v;
    mean /= 12.0;

    Profile c {};
    for (size_t k = 0; k < 12; ++k)
        c[k] = p[k] - mean;
    return c;
}

// The root carries the key most, the fifth least: it is shared by too many keys.
double toneWeight (int interval)
{
    if (interval == 0) return 1.0;
    if (interval == 7) return 0.5;
    return 0.65;
}
} // namespace

namespace Harmony
{
juce::String estimate (const ChordDocument& document)
{
    Profile weights {};
    double total = 0;

    for (auto& span : document.chords)
    {
        const auto symbol = ChordSymbol::parse (span.label);

        // Written as a negated comparison so that a NaN time is skipped too, along with empty and
        // reversed spans.
        if (! symbol.valid || symbol.root < 0 || ! (span.start < span.end))
            continue;

        const double d = span.end - span.start;

        if (! std::isfinite (d))
            continue;

        // Intervals 0, 4 and 7 on root 7 held for 2 s add 2.0 to class 7, 1.3 to class 11 and 1.0
        // to class 2.
        for (auto i : symbol.intervals())
            weights[(size_t) ((symbol.root + i) % 12)] += toneWeight (i) * d;

        total += d;
    }

    int used = 0;
    double mean = 0;

    for (auto w : weights)
    {
        used += w > 0 ? 1 : 0;
        mean += w;
    }

    if (total < minimumSeconds || used < 3)
        return {};

    mean /= 12.0;

    static const auto major = centred (majorProfile);
    static const auto minor = centred (minorProfile);

    // Starting at the minimum makes a weak match return no key. Later comparisons are strict, so
    // on a tie the earlier candidate stays.
    double best = minimumScore;
    juce::String result;

    for (int r = 0; r < 12; ++r)
    {
        Profile x {};
        double n = 0;

        for (int k = 0; k < 12; ++k)
        {
            // Rotates the histogram so that index 0 is the candidate tonic: with r = 9, k = 3
            // reads class 0.
            x[(size_t) k] = weights[(size_t) ((r + k) % 12)] - mean;
            n += x[(size_t) k] * x[(size_t) k];
        }

        auto score = [&] (const Profile& profile, double squares)
        {
            double sum = 0;
            for (size_t k = 0; k < 12; ++k)
                sum += x[k] * profile[k];
            // The floor avoids dividing by zero when all twelve weights are equal.
            return sum / std::max (std::sqrt (n * squares), 0.00001);
        };

        if (auto s = score (major, majorSquares); s > best)
        {
            best = s;
            result = ChordSymbol::spelling (r);
        }

        if (auto s = score (minor, minorSquares); s > best)
        {
            best = s;
            result = ChordSymbol::spelling (r) + "m";
        }
    }

    return result;
}

juce::String summary (const ChordDocument& document, int transpose)
{
    const auto key = songKey (document);
    const auto unknown = juce::String::fromUTF8 ("待确认");

    const auto sounding = key.isEmpty() ? unknown : shifted (key, transpose);
    // The capo raises what is fingered, so its fret is subtracted: key C with capo 3 and no
    // transposition gives shape A.
    const auto shape = key.isEmpty() ? unknown : shifted (key, transpose - document.capoFret);

    return juce::String::fromUTF8 ("发声 ") + sounding
         + " / Capo " + juce::String (document.capoFret)
         + juce::String::fromUTF8 (" 品 / 指型 ") + shape;
}
} // namespace Harmony
