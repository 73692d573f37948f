/*
 * Converts a document to a ValueTree and back. Saving writes the fields as properties, with one
 * child per lyric line, chord and tempo point. Loading expects arbitrary input: most single values
 * are clamped or replaced by a default, while a child that fails its checks is dropped and the
 * rest still load. Duration has to be read before the grid offset and the children, because their
 * limits depend on it.
 */
#include "document/ChordDocument.h"
#include "document/ChordSymbol.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace Type
{
    // These names and the property names below are the file format. Save and load share them, so
    // changing one makes existing files lose that part without an error.
    const juce::Identifier document ("VORLA_CHORD_DOCUMENT");
    const juce::Identifier chord ("CHORD");
    const juce::Identifier lyric ("LYRIC");
    const juce::Identifier tempo ("TEMPO");
}

namespace Id
{
    const juce::Identifier capoFret ("capoFret"), displayTranspose ("displayTranspose"), followPitch ("followPitch"),
        keyOverride ("keyOverride"), source ("source"), warning ("warning"), title ("title"), artist ("artist"),
        detectedBpm ("detectedBpm"), tempoStable ("tempoStable"), tempoNote ("tempoNote"), duration ("duration"),
        bpm ("bpm"), gridOffset ("gridOffset"), hostOrigin ("hostOrigin"), captured ("captured"), gridEdited ("gridEdited"), barBeat ("barBeat"),
        start ("start"), end ("end"), label ("label"), likelihood ("likelihood"), review ("review"),
        edited ("edited"), text ("text"), time ("time"), beat ("beat");
}

// Attributes read from a file arrive as text; the var conversions turn them
// into numbers. Text values are taken as text whatever they look like.
double number (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    // The fallback covers only a missing property. Text that is not a number converts to 0, and
    // the result can also be infinite or not a number, so callers check it.
    return tree.hasProperty (id) ? (double) tree.getProperty (id) : fallback;
}

// Whole numbers go through double so that an out-of-range or non-numeric
// value is clamped instead of overflowing the conversion to int.
int wholeNumber (const juce::ValueTree& tree, const juce::Identifier& id, int lowest, int highest)
{
    const double value = number (tree, id, 0);
    // The clamp comes before the cast, which then drops the fraction: with limits 0 and 12, 3.7
    // gives 3 and 99 gives 12. A non-finite value gives 0, so the range passed in should contain
    // 0.
    return std::isfinite (value) ? (int) juce::jlimit ((double) lowest, (double) highest, value) : 0;
}

bool flag (const juce::ValueTree& tree, const juce::Identifier& id)
{
    return tree.hasProperty (id) && (bool) tree.getProperty (id);
}

juce::String text (const juce::ValueTree& tree, const juce::Identifier& id)
{
    return tree.getProperty (id).toString();
}
} // namespace

juce::ValueTree ChordDocument::save() const
{
    juce::ValueTree tree (Type::document);
    // The null argument is the undo manager: building the tree records no undo steps.
    tree.setProperty (Id::capoFret, capoFret, nullptr)
        .setProperty (Id::displayTranspose, displayTranspose, nullptr)
        .setProperty (Id::followPitch, followPitch, nullptr)
        .setProperty (Id::keyOverride, keyOverride, nullptr)
        .setProperty (Id::source, source, nullptr)
        .setProperty (Id::warning, warning, nullptr)
        .setProperty (Id::title, title, nullptr)
        .setProperty (Id::artist, artist, nullptr);

    // Children may be appended between properties, because load tells them apart by type. Only the
    // order within one type carries over.
    for (auto& line : lyrics)
        tree.appendChild (juce::ValueTree (Type::lyric, { { Id::start, line.start }, { Id::text, line.text } }), nullptr);

    tree.setProperty (Id::detectedBpm, detectedBpm, nullptr)
        .setProperty (Id::tempoStable, tempoStable, nullptr)
        .setProperty (Id::tempoNote, tempoNote, nullptr)
        .setProperty (Id::duration, duration, nullptr)
        .setProperty (Id::bpm, bpm, nullptr)
        .setProperty (Id::gridOffset, gridOffset, nullptr)
        .setProperty (Id::hostOrigin, hostOrigin, nullptr)
        .setProperty (Id::captured, captured, nullptr);
    // Written only when set, so that a file without a beat grid reads and
    // writes exactly as it did before grids existed.
    if (gridEdited)
        tree.setProperty (Id::gridEdited, true, nullptr);

    for (auto& span : chords)
        tree.appendChild (juce::ValueTree (Type::chord, { { Id::start, span.start },
                                                          { Id::end, span.end },
                                                          { Id::label, span.label },
                                                          { Id::likelihood, span.likelihood },
                                                          { Id::review, span.review },
                                                          { Id::edited, span.edited } }),
                          nullptr);

    for (auto& point : tempo)
    {
        juce::ValueTree child (Type::tempo, { { Id::time, point.time }, { Id::beat, point.beat }, { Id::bpm, point.bpm } });
        // A beat without a known place omits the property, and load reads a missing one back as 0.
        if (point.barBeat > 0)
            child.setProperty (Id::barBeat, point.barBeat, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

ChordDocument ChordDocument::load (const juce::ValueTree& tree)
{
    ChordDocument doc;

    // A root of another type gives a default document rather than an error.
    if (! tree.hasType (Type::document))
        return doc;

    doc.capoFret = wholeNumber (tree, Id::capoFret, 0, 12);
    doc.displayTranspose = wholeNumber (tree, Id::displayTranspose, -24, 24);
    doc.followPitch = flag (tree, Id::followPitch);
    doc.keyOverride = text (tree, Id::keyOverride);
    doc.source = text (tree, Id::source);

    const double detected = number (tree, Id::detectedBpm, 0);
    // An out-of-range detected tempo is discarded, not clamped: 301 becomes 0, whereas the bpm
    // below would turn 301 into 300.
    doc.detectedBpm = std::isfinite (detected) && detected >= 0 && detected <= 300 ? detected : 0;
    doc.tempoStable = flag (tree, Id::tempoStable);
    doc.tempoNote = text (tree, Id::tempoNote);
    doc.warning = text (tree, Id::warning);
    doc.title = text (tree, Id::title);
    doc.artist = text (tree, Id::artist);

    const double duration = number (tree, Id::duration, 0);
    // Caps the length at 900 seconds, and later checks use the capped value: in a file claiming
    // 1000, a chord ending at 950 is dropped.
    doc.duration = std::isfinite (duration) ? juce::jlimit (0.0, 900.0, duration) : 0;

    const double bpm = number (tree, Id::bpm, 120);
    // A missing or non-finite tempo gives 120, while a finite one is pulled into range, so 10
    // becomes 20.
    doc.bpm = std::isfinite (bpm) ? juce::jlimit (20.0, 300.0, bpm) : 120;

    // A grid phase that is not a number would make every snapped MIDI tick
    // meaningless; it falls back to the song start like a missing one.
    const double offset = number (tree, Id::gridOffset, 0);
    // Relies on the duration being set already and never negative, as it is the upper limit here.
    doc.gridOffset = std::isfinite (offset) ? juce::jlimit (0.0, doc.duration, offset) : 0;

    doc.hostOrigin = number (tree, Id::hostOrigin, 0);
    doc.captured = flag (tree, Id::captured);
    doc.gridEdited = flag (tree, Id::gridEdited);

    for (const auto& child : tree)
    {
        if (child.hasType (Type::chord))
        {
            ChordSpan span;
            span.start = number (child, Id::start, 0);
            span.end = number (child, Id::end, 0);
            span.label = text (child, Id::label);
            span.review = flag (child, Id::review);
            span.edited = flag (child, Id::edited);
            span.likelihood = number (child, Id::likelihood, 0);

            // The end may pass the duration by 10 ms: in a song of 180 seconds, 180.005 is kept
            // and 180.02 is dropped. A chord missing both times has start and end 0 and fails the
            // length test.
            if (std::isfinite (span.start) && std::isfinite (span.end) && span.start >= 0 && span.end > span.start
                && span.end <= doc.duration + 0.01 && ChordSymbol::parse (span.label).valid)
                doc.chords.add (span);
        }
        else if (child.hasType (Type::lyric))
        {
            // A line without a start gets -1, which the check below accepts, so untimed lyrics
            // survive loading.
            const LyricLine line { number (child, Id::start, -1), text (child, Id::text) };

            if (std::isfinite (line.start) && line.start >= -1 && line.start <= doc.duration)
                doc.lyrics.add (line);
        }
        else if (child.hasType (Type::tempo))
        {
            // A place in the bar outside 1..12 is not a bar this app can
            // show; the beat is kept without it.
            const auto place = number (child, Id::barBeat, 0);
            // The range test runs before the cast, so the cast sees only 1 to 12: 4.6 becomes 4,
            // while 12.5 and a value that is not a number become 0.
            const TempoPoint point { number (child, Id::time, 0), number (child, Id::beat, 0), number (child, Id::bpm, 0),
                                     place >= 1 && place <= 12 ? (int) place : 0 };

            // The tempo needs no finite check, since infinity and a value that is not a number
            // both fail the range comparison.
            if (std::isfinite (point.time) && std::isfinite (point.beat) && point.bpm >= 15 && point.bpm <= 750)
                doc.tempo.add (point);
        }
    }

    // The edits treat index - 1 and index + 1 as neighbours in time, so chords must leave here in
    // start order. Being stable, the sort keeps chords with equal starts in file order. Lyrics and
    // tempo points keep the order of the file.
    std::stable_sort (doc.chords.begin(), doc.chords.end(),
                      [] (const ChordSpan& a, const ChordSpan& b) { return a.start < b.start; });
    return doc;
}
