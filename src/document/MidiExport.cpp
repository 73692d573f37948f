#include "document/MidiExport.h"
#include "document/BeatGrid.h"
#include "document/MidiGridMap.h"
#include "document/SafeWrite.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
constexpr int ticksPerQuarter = 960;
constexpr int velocity = 90;
constexpr int channel = 1;

// A delta time in a MIDI file holds at most 28 bits; positions beyond that
// (only reachable through absurd tempo maps) cannot be written and are left out.
constexpr double lastTick = 0x0FFFFFFF;

double tick (double quarters)
{
    return std::round (quarters * ticksPerQuarter);
}

bool writable (double ticks)
{
    return std::isfinite (ticks) && ticks >= 0 && ticks <= lastTick;
}

// Musical position, in quarter notes, of a time in seconds.
struct Clock
{
    const ChordDocument& doc;
    double tempo;       // clamped export tempo, used without a tempo map
    bool followsMap;    // a captured tempo map
    const MidiGridMap::Map* grid;   // the song's beat grid, or none

    double beatAt (double seconds) const
    {
        if (grid != nullptr)
            return grid->quarterAt (seconds);

        if (! followsMap)
            return seconds * tempo / 60.0;

        const TempoPoint* point = &doc.tempo.getReference (0);

        for (auto& p : doc.tempo)
        {
            if (p.time > seconds)
                break;

            point = &p;
        }

        return std::max (seconds - point->time, 0.0) * point->bpm / 60.0 + point->beat;
    }

    // The beat that becomes tick 0. A captured map's beats are the host's
    // quarter notes; the map's first point (the start of the recording)
    // lands on `hostOrigin`, so the file keeps the host's bars: dropped at
    // the start of the host's session, every chord sits where it sounded.
    double origin() const
    {
        if (! followsMap)
            return 0.0;
        const double host = std::isfinite (doc.hostOrigin) ? std::max (doc.hostOrigin, 0.0) : 0.0;
        return doc.tempo.getReference (0).beat - host;
    }
};

// Where a note ends and another starts on the same tick, the note-off must
// come first or a receiver may cut the new note short. Other events on that
// tick keep their places.
void noteOffsFirst (juce::MidiMessageSequence& sequence)
{
    const int count = sequence.getNumEvents();

    for (int first = 0; first < count;)
    {
        const double time = sequence.getEventTime (first);
        int last = first;

        while (last + 1 < count && sequence.getEventTime (last + 1) == time)
            ++last;

        juce::Array<int> slots;
        juce::Array<juce::MidiMessage> offs, ons;

        for (int i = first; i <= last; ++i)
        {
            auto& message = sequence.getEventPointer (i)->message;

            if (message.isNoteOff())       { slots.add (i); offs.add (message); }
            else if (message.isNoteOn())   { slots.add (i); ons.add (message); }
        }

        offs.addArray (ons);

        for (int k = 0; k < slots.size(); ++k)
            sequence.getEventPointer (slots[k])->message = offs[k];

        first = last + 1;
    }
}

// A time signature with the standard click: 24 MIDI clocks a quarter note
// (so an eighth or a sixteenth clicks at 12 or 6) and 8 thirty-second notes
// per quarter; JUCE's own event writes 1 and 96, which players that honour
// the fields read as a wrong click.
juce::MidiMessage timeSignature (int numerator, int denominator)
{
    int power = 0;
    while ((1 << power) < denominator)
        ++power;
    return juce::MidiMessage (0xff, 0x58, 0x04, numerator, power, 96 / denominator, 8);
}

bool writeFile (const juce::MidiFile& midi, const juce::File& file)
{
    // Written beside the target and moved over it at the end, so a failed
    // export never costs the user the file that was there before.
    juce::MemoryOutputStream out;
    if (! midi.writeTo (out, 1))
        return false;

    return SafeWrite::replace (file, out.getData(), out.getDataSize());
}
} // namespace

bool ChordDocument::midi (const juce::File& file, bool snap, int subdivision, int transpose, int octave,
                          bool followGrid) const
{
    if (chords.isEmpty())
        return false;

    const double tempoBpm = std::isfinite (bpm) ? juce::jlimit (20.0, 300.0, bpm) : 120.0;
    const auto gridMap = followGrid && BeatGrid::present (*this) ? MidiGridMap::of (tempo) : MidiGridMap::Map();
    const bool onGrid = ! gridMap.tempos.empty();
    const Clock clock { *this, tempoBpm, captured && ! tempo.isEmpty(), onGrid ? &gridMap : nullptr };
    const double origin = clock.origin();

    juce::MidiMessageSequence sequence;

    if (onGrid)
    {
        for (const auto& t : gridMap.tempos)
            if (writable (tick (t.quarter)))
                sequence.addEvent (juce::MidiMessage::tempoMetaEvent (t.microseconds).withTimeStamp (tick (t.quarter)));
        for (const auto& m : gridMap.meters)
            if (writable (tick (m.quarter)))
                sequence.addEvent (timeSignature (m.numerator, m.denominator).withTimeStamp (tick (m.quarter)));
    }
    else
    {
        if (! clock.followsMap)
            sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / tempoBpm)).withTimeStamp (0));

        sequence.addEvent (timeSignature (4, 4).withTimeStamp (0));
    }

    if (clock.followsMap)
    {
        // Before the recording the host's tempo is not known: its first one
        // stands from the file's start.
        if (tempo.getReference (0).beat - origin > 0.0)
            sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / tempo.getReference (0).bpm)).withTimeStamp (0));

        for (auto& point : tempo)
        {
            // Left unrounded on purpose: the file writer rounds these.
            const double at = std::max ((point.beat - origin) * ticksPerQuarter, 0.0);

            if (writable (at))
                sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / point.bpm)).withTimeStamp (at));
        }
    }

    const double step = 1.0 / std::max (subdivision, 1);
    const double phase = std::isfinite (gridOffset) ? gridOffset : 0.0;
    // Snapping counts steps from a beat: the map's first beat, or the
    // document's grid phase at the export tempo.
    const double gridOrigin = onGrid ? gridMap.leadIn : clock.followsMap ? -origin : phase * tempoBpm / 60.0;
    auto toGrid = [&] (double x) { return std::round ((x - gridOrigin) / step) * step + gridOrigin; };

    const int shift = transpose % 12 + 12;
    const auto markerKey = Harmony::keyShifted (Harmony::songKey (*this), transpose);
    int written = 0;

    for (auto& span : chords)
    {
        auto symbol = ChordSymbol::parse (span.label);
        const auto notes = symbol.notes (octave);

        if (notes.isEmpty())
            continue;

        double s = clock.beatAt (span.start) - origin;
        double e = clock.beatAt (span.end) - origin;

        if (snap)
        {
            s = std::max (toGrid (s), 0.0);
            e = toGrid (e);

            if (! (s < e))
                continue;
        }
        else
        {
            s = std::max (s, 0.0);
        }

        const double on = tick (s);
        const double off = tick (std::max (e, s + 1.0 / ticksPerQuarter));

        if (! writable (on) || ! writable (off))
            continue;

        symbol.root = (symbol.root + shift) % 12;

        if (symbol.bass >= 0)
            symbol.bass = (symbol.bass + shift) % 12;

        sequence.addEvent (juce::MidiMessage::textMetaEvent (6, Harmony::nameIn (symbol, markerKey)).withTimeStamp (on));

        for (auto n : notes)
        {
            const auto key = (juce::int64) n + transpose;

            if (key < 0 || key > 127)
                continue;

            sequence.addEvent (juce::MidiMessage::noteOn (channel, (int) key, (juce::uint8) velocity).withTimeStamp (on));
            sequence.addEvent (juce::MidiMessage::noteOff (channel, (int) key).withTimeStamp (off));
            ++written;
        }
    }

    sequence.sort();
    noteOffsFirst (sequence);

    if (written == 0)
        return false;

    const double songEnd = tick (clock.beatAt (duration) - origin);
    const double trackEnd = std::max (writable (songEnd) ? songEnd : 0.0, sequence.getEndTime());
    sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (trackEnd));

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);
    midiFile.addTrack (sequence);
    return writeFile (midiFile, file);
}

namespace MidiExport
{
Settings fromParameters (double timing, double grid, double transpose)
{
    auto whole = [] (double v, double lo, double hi) { return std::isfinite (v) ? (int) juce::jlimit (lo, hi, v) : 0; };

    Settings settings;
    settings.snap = timing > 0.5;
    settings.subdivision = 1 << whole (grid, 0, 2);
    settings.transpose = whole (transpose, -1000, 1000);
    return settings;
}

bool write (ChordDocument document, double bpm, const Settings& settings, const juce::File& file)
{
    // Snapping to beats means the song's own beats where it has a grid: the
    // file then follows the song's tempo map, not the export tempo.
    document.bpm = bpm;
    return document.midi (file, settings.snap, settings.subdivision, settings.transpose, settings.octave, settings.snap);
}

juce::String message (bool exported, bool onHostBars)
{
    if (exported && onHostBars)
        return juce::String::fromUTF8 ("MIDI 已导出，按宿主小节排列：放在工程起点（第 1 小节）即与捕获的音轨对齐。");
    return exported ? juce::String::fromUTF8 ("MIDI 已导出。请拖到 MIDI 轨，添加乐器；对齐原音频起点。")
                    : juce::String::fromUTF8 ("没有可导出的和弦音符，或文件无法写入。");
}

juce::File dragFile (const juce::File& folder)
{
    return folder.getChildFile ("VORLA-Chords-" + juce::Uuid().toString() + ".mid");
}
} // namespace MidiExport
