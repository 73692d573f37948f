#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <tuple>

// One chord segment of the timeline.
struct ChordSpan
{
    double start = 0;            // seconds
    double end = 0;              // seconds, after start
    juce::String label { "N" };  // "N" is no chord
    double likelihood = 0;       // mean per-frame log-likelihood; 0 when unknown
    bool review = false;         // flagged for the user to check
    bool edited = false;         // the user changed label or times

    auto fields() const { return std::tie (start, end, label, likelihood, review, edited); }
    bool operator== (const ChordSpan& other) const { return fields() == other.fields(); }
    bool operator!= (const ChordSpan& other) const { return ! operator== (other); }
};

// One lyric line; any negative start means the line carries no time mark.
struct LyricLine
{
    double start = -1;
    juce::String text;

    auto fields() const { return std::tie (start, text); }
    bool operator== (const LyricLine& other) const { return fields() == other.fields(); }
    bool operator!= (const LyricLine& other) const { return ! operator== (other); }
};

// One point of a tempo map: a tempo change of a captured recording, or one
// beat of the song's detected beat grid (see BeatGrid).
struct TempoPoint
{
    double time = 0;   // seconds into the audio
    double beat = 0;   // quarter notes at that time
    double bpm = 0;    // quarter notes per minute from there on
    int barBeat = 0;   // place of the beat in its bar, 1 = downbeat; 0 = not known

    auto fields() const { return std::tie (time, beat, bpm, barBeat); }
    bool operator== (const TempoPoint& other) const { return fields() == other.fields(); }
    bool operator!= (const TempoPoint& other) const { return ! operator== (other); }
};

// The analysis of one song: chord timeline, lyrics, tempo map and the
// settings that travel with it. A plain value: callers copy it, change the
// copy and hand the whole copy back, so nothing keeps references into it.
struct ChordDocument
{
    int capoFret = 0;              // 0..12
    int displayTranspose = 0;      // semitones, -24..24
    bool followPitch = false;
    juce::String keyOverride;      // empty: use the estimate
    juce::String source;           // path of the audio
    juce::String warning;
    juce::String title;
    juce::String artist;
    juce::String tempoNote;
    double detectedBpm = 0;        // 0 = none found
    bool tempoStable = false;
    juce::Array<LyricLine> lyrics;
    double duration = 0;           // seconds, 0..900
    double bpm = 120;              // export tempo, 20..300
    double gridOffset = 0;         // a time on which a grid beat falls, 0..duration
    double hostOrigin = 0;         // quarter notes on the host's timeline where the song starts
    bool captured = false;         // export follows `tempo` instead of `bpm`
    bool gridEdited = false;       // the user corrected the beat grid: re-analysis keeps it
    juce::Array<ChordSpan> chords;
    juce::Array<TempoPoint> tempo;

    ChordDocument() = default;
    ChordDocument (const ChordDocument&) = default;
    ChordDocument& operator= (const ChordDocument&) = default;
    // A moved-from document is a new, empty one rather than a half-emptied one.
    ChordDocument (ChordDocument&& other) noexcept;
    ChordDocument& operator= (ChordDocument&& other) noexcept;

    bool operator== (const ChordDocument& other) const;
    bool operator!= (const ChordDocument& other) const { return ! operator== (other); }

    //==========================================================================
    // Edits. Each one is all-or-nothing: true when the document changed, false
    // (document untouched) for an index out of range or a result that would
    // break the timeline's rules (ordered, no overlap, spans of at least 30 ms,
    // joined neighbours stay joined).
    static constexpr double minimumSpan = 0.03;
    static constexpr double joinTolerance = 0.000001;

    bool edit (int index, const juce::String& label, double start, double end);
    bool rename (int index, const juce::String& label);
    bool split (int index, double time);
    bool mergeNext (int index);
    bool remove (int index);
    bool moveBoundary (int index, double time);

    //==========================================================================
    // Lyrics as text, one line per entry, an optional "[mm:ss.xx]" mark in front.
    static juce::Array<LyricLine> parseLyrics (const juce::String& text, double duration);
    juce::String lyricText() const;

    // "mm:ss.xx": the one form in which times are shown to users (the lyric
    // mark without its brackets), the same in every locale.
    static juce::String timeText (double seconds);

    //==========================================================================
    // Tree form "VORLA_CHORD_DOCUMENT". load() never fails: values are clamped
    // or dropped one by one, and a tree of another type gives a new document.
    juce::ValueTree save() const;
    static ChordDocument load (const juce::ValueTree& tree);

    //==========================================================================
    // Standard MIDI file of block chords (format 1, one track, 960 ticks per
    // quarter). `snap` quantises to 1/`subdivision` of a quarter note;
    // `transpose` is added to every note; `octave` is passed to
    // ChordSymbol::notes. With `followGrid` and a detected beat grid the file
    // carries the song's tempo map and bars (see MidiGridMap) and `snap`
    // divides each of its beats; otherwise a captured tempo map, else the
    // export tempo `bpm` with bars from `gridOffset`. True when at least one
    // note was written and the file was written completely; on failure an
    // existing file is left as it was.
    bool midi (const juce::File& file, bool snap, int subdivision, int transpose, int octave,
               bool followGrid = false) const;

    //==========================================================================
    // Every field in one tuple: equality, and the checks that no field is
    // forgotten where a document is copied field by field, go through it.
    auto fields() const
    {
        return std::tie (capoFret, displayTranspose, followPitch, keyOverride, source, warning, title, artist,
                         tempoNote, detectedBpm, tempoStable, lyrics, duration, bpm, gridOffset, hostOrigin,
                         captured, gridEdited, chords, tempo);
    }

    auto fields()
    {
        return std::tie (capoFret, displayTranspose, followPitch, keyOverride, source, warning, title, artist,
                         tempoNote, detectedBpm, tempoStable, lyrics, duration, bpm, gridOffset, hostOrigin,
                         captured, gridEdited, chords, tempo);
    }
};
