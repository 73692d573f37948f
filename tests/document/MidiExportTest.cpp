#include "ExternalReader.h"
#include "document/BeatGrid.h"
#include "document/MidiExport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{
// Reads a MIDI file with mido (Debian's python3-mido) and prints it as JSON:
// header fields and, per track, every message with its absolute tick.
const char* const midoScript = R"PY(
import json, sys
import mido
m = mido.MidiFile(sys.argv[1])
tracks = []
for track in m.tracks:
    tick, events = 0, []
    for msg in track:
        tick += msg.time
        d = msg.dict()
        d.pop("time", None)
        d["tick"] = tick
        events.append(d)
    tracks.append(events)
print(json.dumps({"type": m.type, "ticks": m.ticks_per_beat, "tracks": tracks}))
)PY";

struct Event
{
    int tick;
    std::string type;
    int value; // note for note events, tempo for set_tempo, 0 otherwise
    std::string text;

    bool operator== (const Event& o) const { return std::tie (tick, type, value, text) == std::tie (o.tick, o.type, o.value, o.text); }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << "{" << e.tick << " " << e.type << " " << e.value << " '" << e.text << "'}";
}

struct MidiRead
{
    int type = -1;
    int ticksPerQuarter = -1;
    int tracks = -1;
    std::vector<Event> events; // first track
    bool allOnChannelOne = true;
    bool velocitiesAre90 = true;
};

struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("vorla-midi-test");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

MidiRead readWithMido (const juce::File& midiFile)
{
    const auto script = midiFile.getSiblingFile ("read_midi.py");
    script.replaceWithText (midoScript);

    // Debian's interpreter, where python3-mido lives, whatever else is on PATH.
    const auto run = runReader ({ "/usr/bin/python3", script.getFullPathName(), midiFile.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    MidiRead read;
    const auto json = juce::JSON::parse (run.output);

    if (! json.isObject())
    {
        ADD_FAILURE() << "mido gave no JSON: " << run.output;
        return read;
    }

    read.type = json["type"];
    read.ticksPerQuarter = json["ticks"];
    read.tracks = json["tracks"].size();

    if (read.tracks < 1)
        return read;

    for (auto& e : *json["tracks"][0].getArray())
    {
        const auto type = e["type"].toString().toStdString();
        int value = 0;

        if (type == "note_on" || type == "note_off")
        {
            value = e["note"];
            read.allOnChannelOne &= (int) e["channel"] == 0;
            if (type == "note_on")
                read.velocitiesAre90 &= (int) e["velocity"] == 90;
        }
        else if (type == "set_tempo")
        {
            value = e["tempo"];
        }
        auto text = e["text"].toString();

        if (type == "time_signature")
        {
            value = (int) e["numerator"] * 10 + (int) e["denominator"];
            text = "clocks " + e["clocks_per_click"].toString() + ", 32nds " + e["notated_32nd_notes_per_beat"].toString();
        }

        read.events.push_back ({ (int) e["tick"], type, value, text.toStdString() });
    }

    return read;
}

ChordDocument documentOf (std::initializer_list<std::tuple<double, double, const char*>> spans, double duration)
{
    ChordDocument doc;
    doc.duration = duration;
    for (auto& [start, end, label] : spans)
    {
        ChordSpan s;
        s.start = start;
        s.end = end;
        s.label = label;
        doc.chords.add (s);
    }
    return doc;
}

std::vector<Event> ofType (const MidiRead& read, const std::string& type)
{
    std::vector<Event> result;
    for (auto& e : read.events)
        if (e.type == type)
            result.push_back (e);
    return result;
}

TEST (MidiExport, WritesOneBlockChordWithTempoMeterMarkerAndEnd)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("am.mid");
    const auto doc = documentOf ({ { 0, 2, "Am" } }, 10);

    ASSERT_TRUE (doc.midi (file, false, 1, 0, 3));
    const auto read = readWithMido (file);

    EXPECT_EQ (read.type, 1);
    EXPECT_EQ (read.tracks, 1);
    EXPECT_EQ (read.ticksPerQuarter, 960);
    EXPECT_TRUE (read.allOnChannelOne);
    EXPECT_TRUE (read.velocitiesAre90);

    const std::vector<Event> expected {
        { 0, "set_tempo", 500000, "" },
        { 0, "time_signature", 44, "clocks 24, 32nds 8" },   // the standard click, not JUCE's 1 and 96
        { 0, "marker", 0, "Am" },
        { 0, "note_on", 57, "" },
        { 0, "note_on", 60, "" },
        { 0, "note_on", 64, "" },
        { 3840, "note_off", 57, "" },
        { 3840, "note_off", 60, "" },
        { 3840, "note_off", 64, "" },
        { 19200, "end_of_track", 0, "" }, // the song's end, 10 s, lies after the last note
    };
    EXPECT_EQ (read.events, expected);
}

TEST (MidiExport, TransposeMovesNotesAndMarkerAndDropsNotesOutOfRange)
{
    TempFolder temp;
    struct Case { const char* label; int transpose; std::vector<int> notes; const char* marker; };
    const Case cases[] = {
        { "Am", 14, { 71, 74, 78 }, "Bm" },
        { "Am", -14, { 43, 46, 50 }, "Gm" },
        { "C/E", 0, { 40, 48, 52, 55 }, "C/E" },
        { "Bb/D", 2, { 40, 60, 64, 67 }, "C/E" },
        { "Am", 65, { 122, 125 }, "Dm" }, // 129 is beyond the MIDI range and left out
        { "A:min", 0, { 57, 60, 64 }, "Am" },
    };

    for (auto& c : cases)
    {
        const auto file = temp.folder.getChildFile ("t.mid");
        ASSERT_TRUE (documentOf ({ { 0, 2, c.label } }, 2).midi (file, false, 1, c.transpose, 3)) << c.label;
        const auto read = readWithMido (file);

        std::vector<int> ons;
        for (auto& e : ofType (read, "note_on"))
            ons.push_back (e.value);
        EXPECT_EQ (ons, c.notes) << c.label << " " << c.transpose;

        const auto markers = ofType (read, "marker");
        ASSERT_EQ (markers.size(), 1u);
        EXPECT_EQ (markers[0].text, c.marker) << c.label << " " << c.transpose;
        EXPECT_EQ (ofType (read, "note_off").size(), c.notes.size());
    }
}

// Markers name the chords as the key of the file spells them: the song's key
// moved by the transposition.
TEST (MidiExport, MarkersAreSpelledForTheTransposedKey)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("ab.mid");
    const auto doc = documentOf ({ { 0, 4, "Ab" }, { 4, 8, "C#" }, { 8, 12, "Eb7" }, { 12, 16, "Ab" } }, 16);

    struct Case { int transpose; std::vector<std::string> markers; };
    const Case cases[] = {
        { 0, { "Ab", "Db", "Eb7", "Ab" } },
        { 3, { "B", "E", "F#7", "B" } },
        { -2, { "F#", "B", "C#7", "F#" } },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (doc.midi (file, false, 1, c.transpose, 3));
        std::vector<std::string> markers;
        for (auto& e : ofType (readWithMido (file), "marker"))
            markers.push_back (e.text);
        EXPECT_EQ (markers, c.markers) << "transpose " << c.transpose;
    }
}

TEST (MidiExport, SnapsToTheGridWithHalvesAwayFromZero)
{
    TempFolder temp;
    struct Case { double start; double end; int subdivision; double gridOffset; int on; int off; };
    const Case cases[] = {
        { 0.26, 1.24, 1, 0, 960, 1920 },     // beats 0.52 .. 2.48
        { 0.25, 1.25, 1, 0, 960, 2880 },     // beats 0.5 .. 2.5: halves go up, not to even
        { 0.26, 1.24, 2, 0, 480, 2400 },     // eighth-note grid
        { 0.26, 1.24, 4, 0, 480, 2400 },
        { 0.26, 1.24, 1, 0.25, 480, 2400 },  // grid phase half a beat in
        { 0.26, 1.24, 0, 0, 960, 1920 },     // a subdivision below 1 counts as 1
    };

    for (auto& c : cases)
    {
        auto doc = documentOf ({ { c.start, c.end, "C" } }, 10);
        doc.gridOffset = c.gridOffset;
        const auto file = temp.folder.getChildFile ("snap.mid");
        ASSERT_TRUE (doc.midi (file, true, c.subdivision, 0, 3));
        const auto read = readWithMido (file);

        const auto ons = ofType (read, "note_on"), offs = ofType (read, "note_off");
        ASSERT_EQ (ons.size(), 3u);
        ASSERT_EQ (offs.size(), 3u);
        EXPECT_EQ (ons[0].tick, c.on) << c.start << " sub " << c.subdivision << " offset " << c.gridOffset;
        EXPECT_EQ (offs[0].tick, c.off) << c.start << " sub " << c.subdivision << " offset " << c.gridOffset;
        EXPECT_EQ (ofType (read, "marker")[0].tick, c.on);
    }

    // A span that rounds to nothing is left out entirely.
    const auto file = temp.folder.getChildFile ("collapse.mid");
    ASSERT_TRUE (documentOf ({ { 0.1, 0.2, "F" }, { 0.26, 1.24, "C" } }, 10).midi (file, true, 1, 0, 3));
    const auto read = readWithMido (file);
    ASSERT_EQ (ofType (read, "marker").size(), 1u);
    EXPECT_EQ (ofType (read, "marker")[0].text, "C");
    EXPECT_EQ (ofType (read, "note_on").size(), 3u);
}

TEST (MidiExport, EveryNoteLastsAtLeastOneTickAndOffsComeBeforeOns)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("short.mid");
    ASSERT_TRUE (documentOf ({ { 0, 0.0001, "C" } }, 0).midi (file, false, 1, 0, 3));
    for (auto& e : ofType (readWithMido (file), "note_off"))
        EXPECT_EQ (e.tick, 1);

    // Spans listed out of time order: at tick 3840 the C notes end while the
    // F notes begin, and every note-off must come first.
    ASSERT_TRUE (documentOf ({ { 2, 4, "F" }, { 0, 2, "C" } }, 3).midi (file, false, 1, 0, 3));
    const auto read = readWithMido (file);
    std::vector<std::string> atBorder;
    for (auto& e : read.events)
        if (e.tick == 3840 && (e.type == "note_on" || e.type == "note_off"))
            atBorder.push_back (e.type);

    const std::vector<std::string> expected { "note_off", "note_off", "note_off", "note_on", "note_on", "note_on" };
    EXPECT_EQ (atBorder, expected);

    // The end of track follows the last event when the song end lies earlier.
    EXPECT_EQ (read.events.back(), (Event { 7680, "end_of_track", 0, "" }));
}

TEST (MidiExport, CapturedDocumentFollowsItsTempoMap)
{
    TempFolder temp;
    auto doc = documentOf ({ { 1, 4, "C" } }, 4);
    doc.bpm = 90; // must not be used
    doc.captured = true;
    doc.tempo.add ({ 0, 16, 120 });
    doc.tempo.add ({ 2, 20, 60 });

    const auto file = temp.folder.getChildFile ("map.mid");
    ASSERT_TRUE (doc.midi (file, false, 1, 0, 3));
    const auto read = readWithMido (file);

    const std::vector<Event> tempos { { 0, "set_tempo", 500000, "" }, { 3840, "set_tempo", 1000000, "" } };
    EXPECT_EQ (ofType (read, "set_tempo"), tempos);
    EXPECT_EQ (ofType (read, "time_signature").size(), 1u);
    // 1 s at 120 bpm is 2 beats after the map's origin; 4 s is 2 s past the
    // second point at 60 bpm: beat 22, 6 beats after the origin.
    EXPECT_EQ (ofType (read, "note_on")[0].tick, 1920);
    EXPECT_EQ (ofType (read, "note_off")[0].tick, 5760);

    // Snapping follows the map's beats, not the document's grid phase.
    doc.chords.getReference (0).start = 1.3;  // beat 2.6 after the origin
    doc.gridOffset = 0.25;
    ASSERT_TRUE (doc.midi (file, true, 1, 0, 3));
    EXPECT_EQ (ofType (readWithMido (file), "note_on")[0].tick, 2880);

    // Without the captured flag, or without points, the document's tempo rules.
    for (bool captured : { false, true })
    {
        auto plain = doc;
        plain.captured = captured;
        if (captured)
            plain.tempo.clear();
        ASSERT_TRUE (plain.midi (file, false, 1, 0, 3));
        const std::vector<Event> single { { 0, "set_tempo", 666666, "" } };
        EXPECT_EQ (ofType (readWithMido (file), "set_tempo"), single);
    }
}

TEST (MidiExport, NothingToPlayWritesNoFileAndKeepsTheOldOne)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("old.mid");
    ASSERT_TRUE (file.replaceWithText ("old contents"));

    struct Case { ChordDocument doc; int transpose; const char* what; };
    const Case cases[] = {
        { documentOf ({}, 10), 0, "no spans" },
        { documentOf ({ { 0, 2, "N" }, { 2, 4, "N" } }, 10), 0, "only no-chord" },
        { documentOf ({ { 0, 2, "Xyz" } }, 10), 0, "only invalid labels" },
        { documentOf ({ { 0, 2, "Am" }, { 2, 4, "Am" } }, 10), 80, "every note above 127" },
    };

    for (auto& c : cases)
    {
        EXPECT_FALSE (c.doc.midi (file, false, 1, c.transpose, 3)) << c.what;
        EXPECT_EQ (file.loadFileAsString(), "old contents") << c.what;
    }

    EXPECT_FALSE (documentOf ({ { 0, 2, "C" } }, 10).midi (temp.folder.getChildFile ("no/such/folder.mid"), false, 1, 0, 3));

    // "N" spans among real chords give neither marker nor notes.
    const auto mixed = temp.folder.getChildFile ("mixed.mid");
    ASSERT_TRUE (documentOf ({ { 0, 2, "N" }, { 2, 4, "G" } }, 10).midi (mixed, false, 1, 0, 3));
    const auto read = readWithMido (mixed);
    ASSERT_EQ (ofType (read, "marker").size(), 1u);
    EXPECT_EQ (ofType (read, "marker")[0], (Event { 3840, "marker", 0, "G" }));
}

TEST (MidiExport, EngineHelpersMapParametersMessagesAndDragFiles)
{
    struct Case { double timing, grid, transpose; bool snap; int subdivision; int semitones; };
    const Case cases[] = {
        { 0, 1, 0, false, 2, 0 },
        { 1, 0, -3.7, true, 1, -3 },
        { 0.6, 2, 24, true, 4, 24 },
        { 0.5, 7, 2.9, false, 4, 2 },
        { 0, -1, std::nan (""), false, 1, 0 },
    };

    for (auto& c : cases)
    {
        const auto s = MidiExport::fromParameters (c.timing, c.grid, c.transpose);
        EXPECT_EQ (s.snap, c.snap);
        EXPECT_EQ (s.subdivision, c.subdivision);
        EXPECT_EQ (s.transpose, c.semitones);
        EXPECT_EQ (s.octave, 3);
    }

    EXPECT_EQ (MidiExport::message (true), juce::String::fromUTF8 ("MIDI 已导出。请拖到 MIDI 轨，添加乐器；对齐原音频起点。"));
    EXPECT_EQ (MidiExport::message (false), juce::String::fromUTF8 ("没有可导出的和弦音符，或文件无法写入。"));

    TempFolder temp;
    const auto a = MidiExport::dragFile (temp.folder), b = MidiExport::dragFile (temp.folder);
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), temp.folder);
    EXPECT_TRUE (std::regex_match (a.getFileName().toStdString(), std::regex ("VORLA-Chords-[0-9a-f]{32}\\.mid")))
        << a.getFileName();

    // The export takes the bpm parameter, not the document's own.
    auto doc = documentOf ({ { 0, 2, "C" } }, 2);
    doc.bpm = 60;
    ASSERT_TRUE (MidiExport::write (doc, 240, MidiExport::fromParameters (0, 0, 0), a));
    const std::vector<Event> tempo { { 0, "set_tempo", 250000, "" } };
    const auto read = readWithMido (a);
    EXPECT_EQ (ofType (read, "set_tempo"), tempo);
    EXPECT_EQ (ofType (read, "note_off")[0].tick, 7680);
}
} // namespace

//==============================================================================
// The song's beat grid in the file, read back by mido: every time converted
// to seconds through the file's own tempo events, every bar line counted from
// its own time signatures.
namespace
{
const char* const gridScript = R"PY(
import json, sys
import mido
m = mido.MidiFile(sys.argv[1])
tpq = m.ticks_per_beat

# Seconds of every message as mido plays the file.
seconds, tempos, ons = 0.0, [], []
for msg in m:
    seconds += msg.time
    if msg.type == "set_tempo":
        tempos.append(seconds)
    elif msg.type == "note_on" and msg.velocity > 0:
        ons.append(seconds)

# Ticks to seconds through the tempo events, for the bar lines.
tick, changes, signatures = 0, [], []
for msg in m.tracks[0]:
    tick += msg.time
    if msg.type == "set_tempo":
        changes.append((tick, msg.tempo))
    elif msg.type == "time_signature":
        signatures.append((tick, msg.numerator, msg.denominator))
end = tick
def at(t):
    s, last, tempo = 0.0, 0, 500000
    for when, value in changes:
        if when > t:
            break
        s += mido.tick2second(when - last, tpq, tempo)
        last, tempo = when, value
    return s + mido.tick2second(t - last, tpq, tempo)

# Bar lines from each time signature to the next; a signature that does not
# fall on a bar line of the one before it is counted as misplaced.
bars, misplaced = [], 0
for i, (t, n, d) in enumerate(signatures):
    stop = signatures[i + 1][0] if i + 1 < len(signatures) else end
    length = n * tpq * 4 // d
    b = t
    while b < stop:
        bars.append(at(b))
        b += length
    if i + 1 < len(signatures) and b != stop:
        misplaced += 1
print(json.dumps({"tempos": tempos, "ons": sorted(set(round(x, 9) for x in ons)), "bars": bars,
                  "signatures": ["%d/%d" % (n, d) for _, n, d in signatures], "misplaced": misplaced}))
)PY";

struct GridRead
{
    std::vector<double> tempos, ons, bars;
    std::vector<std::string> signatures;
    int misplaced = -1;
};

std::vector<double> numbers (const juce::var& list)
{
    std::vector<double> result;
    if (auto* array = list.getArray())
        for (auto& v : *array)
            result.push_back (v);
    return result;
}

GridRead readGridWithMido (const juce::File& midiFile)
{
    const auto script = midiFile.getSiblingFile ("read_grid.py");
    script.replaceWithText (gridScript);
    const auto run = runReader ({ "/usr/bin/python3", script.getFullPathName(), midiFile.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    GridRead read;
    const auto json = juce::JSON::parse (run.output);
    if (! json.isObject())
    {
        ADD_FAILURE() << "mido gave no JSON: " << run.output;
        return read;
    }
    read.tempos = numbers (json["tempos"]);
    read.ons = numbers (json["ons"]);
    read.bars = numbers (json["bars"]);
    for (auto& s : *json["signatures"].getArray())
        read.signatures.push_back (s.toString().toStdString());
    read.misplaced = json["misplaced"];
    return read;
}

// Beats with their intervals in seconds, `meter` beats a bar from beat
// `downbeat` (0: places unknown); `pattern` overrides single places.
juce::Array<TempoPoint> gridOf (double first, const std::vector<double>& intervals, int meter, int downbeat,
                                const std::map<int, int>& pattern = {})
{
    std::vector<double> times { first };
    for (auto i : intervals)
        times.push_back (times.back() + i);
    std::vector<int> inBar;
    for (int k = 0; k < (int) times.size(); ++k)
        inBar.push_back (meter == 0 ? 0 : ((k - downbeat) % meter + meter) % meter + 1);
    for (auto [k, place] : pattern)
        inBar[(size_t) k] = place;
    return BeatGrid::make (times, inBar);
}

std::vector<double> repeated (int count, double interval, double growth = 1.0)
{
    std::vector<double> result;
    for (int k = 0; k < count; ++k, interval *= growth)
        result.push_back (interval);
    return result;
}

std::vector<double> joined (std::initializer_list<std::vector<double>> parts)
{
    std::vector<double> result;
    for (auto& p : parts)
        result.insert (result.end(), p.begin(), p.end());
    return result;
}

// The time of a position on the grid: beats are quarters, evenly divided.
double timeOnGrid (const juce::Array<TempoPoint>& grid, double position)
{
    const int k = juce::jlimit (0, grid.size() - 2, (int) std::floor (position));
    const double interval = grid[k + 1].time - grid[k].time;
    return grid[k].time + (position - k) * interval;
}
} // namespace

TEST (MidiExport, FollowsTheBeatGridSoTempoChordsAndBarsSitOnTheSong)
{
    TempFolder temp;
    struct Case
    {
        const char* what;
        juce::Array<TempoPoint> grid;
        std::vector<std::string> signatures;
    };
    const Case cases[] = {
        // Lead-in 0.37 s (0.62 of a beat, written as an eighth), one beat
        // before the first downbeat: a 3/8 pickup, then 3/4 through a step
        // from 100 to 130 BPM and a drift slowing by 1 % a beat.
        { "3/4, pickup, step and drift",
          gridOf (0.37, joined ({ repeated (12, 0.6), repeated (12, 60.0 / 130), repeated (12, 60.0 / 130, 1.01) }), 3, 1),
          { "3/8", "3/4" } },
        // From the song's start, with one bar of two beats among 4/4 bars.
        { "4/4 from the start, a short bar",
          gridOf (0.0, repeated (31, 0.5), 4, 2, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 1 }, { 5, 2 },
                                                   { 6, 3 }, { 7, 4 }, { 8, 1 }, { 9, 2 } }),
          { "4/4", "2/4", "4/4" } },
        // Places unknown: the first beat counts as a downbeat, in 4/4.
        { "no downbeats", gridOf (1.234, repeated (20, 60.0 / 140), 0, 0), { "3/4", "4/4" } },
        // A long lead-in (10.2 beats, written as 10.25) and two beats before
        // the first downbeat: a sixteenth, then whole 4/4 bars.
        { "long lead-in", gridOf (5.1, repeated (24, 0.5), 4, 2), { "1/16", "4/4" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& grid = c.grid;
        const int beats = grid.size();

        // Chords starting a little way into beats, some near the next one.
        const double fractions[] = { 0.07, 0.3, 0.55, 0.8 };
        auto doc = documentOf ({}, grid.getLast().time + 2.0);
        doc.bpm = 90;   // the export tempo, which the grid overrides
        doc.tempo = grid;
        std::vector<double> positions;
        for (int k = 0; k + 3 < beats; k += 3)
        {
            positions.push_back (k + fractions[(size_t) (k / 3) % 4]);
            ChordSpan span;
            span.start = timeOnGrid (grid, positions.back());
            span.end = timeOnGrid (grid, k + 3.07);
            span.label = (k / 3) % 2 == 0 ? "C" : "G";
            doc.chords.add (span);
        }

        for (int subdivision : { 0, 1, 4 })   // 0: not snapped, as the command line writes
        {
            SCOPED_TRACE (subdivision);
            const auto file = temp.folder.getChildFile ("grid.mid");
            ASSERT_TRUE (doc.midi (file, subdivision > 0, juce::jmax (subdivision, 1), 0, 3, true));
            const auto read = readGridWithMido (file);

            // One tempo event per beat, at the beat; a lead-in's before them.
            const bool leadIn = grid[0].time > 0.001;
            ASSERT_EQ ((int) read.tempos.size(), beats + (leadIn ? 1 : 0));
            EXPECT_EQ (read.tempos[0], 0.0);
            for (int k = 0; k < beats; ++k)
                EXPECT_NEAR (read.tempos[(size_t) k + (leadIn ? 1 : 0)], grid[k].time, 0.001) << "beat " << k;

            // Chords on the nearest step of the beats they start in.
            ASSERT_EQ (read.ons.size(), positions.size());
            for (size_t i = 0; i < positions.size(); ++i)
            {
                const double snapped = subdivision > 0 ? std::round (positions[i] * subdivision) / subdivision : positions[i];
                EXPECT_NEAR (read.ons[i], timeOnGrid (grid, snapped), 0.001) << "chord " << i;
            }

            // Bar lines: at the start, then on every downbeat and nowhere
            // between them; the meter changes only on bar lines.
            EXPECT_EQ (read.signatures, c.signatures);
            EXPECT_EQ (read.misplaced, 0);
            auto downbeats = BeatGrid::downbeats (grid);
            if (downbeats.empty())
                for (int k = 0; k < beats; k += 4)
                    downbeats.push_back (grid[k].time);
            ASSERT_FALSE (read.bars.empty());
            EXPECT_EQ (read.bars[0], 0.0);
            std::vector<double> inSong;
            for (double b : read.bars)
                if (b > downbeats.front() - 0.01 && b < downbeats.back() + 0.01)
                    inSong.push_back (b);
            ASSERT_EQ (inSong.size(), downbeats.size());
            for (size_t i = 0; i < downbeats.size(); ++i)
                EXPECT_NEAR (inSong[i], downbeats[i], 0.001) << "downbeat " << i;
        }
    }
}

// The grid counts only where it is asked for and present: without beat
// snap the window exports at its tempo, and a captured document or one
// without a grid is written exactly as before.
TEST (MidiExport, TheGridIsFollowedOnlyWithBeatSnapAndADetectedGrid)
{
    TempFolder temp;
    auto doc = documentOf ({ { 0.5, 2.0, "C" }, { 2.0, 3.9, "F" } }, 4);
    doc.tempo = gridOf (0.25, repeated (7, 0.5), 4, 1);
    const auto file = temp.folder.getChildFile ("window.mid");

    ASSERT_TRUE (MidiExport::write (doc, 90, MidiExport::fromParameters (1, 0, 0), file));
    EXPECT_EQ (readGridWithMido (file).tempos.size(), 9u);   // the lead-in and 8 beats

    ASSERT_TRUE (MidiExport::write (doc, 90, MidiExport::fromParameters (0, 0, 0), file));
    const std::vector<Event> exportTempo { { 0, "set_tempo", 666666, "" } };
    EXPECT_EQ (ofType (readWithMido (file), "set_tempo"), exportTempo);

    auto bytes = [&] (const ChordDocument& d, bool followGrid)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (d.midi (file, true, 2, 0, 3, followGrid));
        file.loadFileAsData (block);
        return block;
    };
    auto captured = doc;
    captured.captured = true;
    auto oneBeat = doc;
    oneBeat.tempo.removeRange (1, oneBeat.tempo.size());
    for (const auto& d : { captured, oneBeat })
        EXPECT_EQ (bytes (d, true), bytes (d, false));
}

// A grid from a damaged file (beats out of order, on one time, one far
// beyond the song) still gives a file that a reader takes whole.
TEST (MidiExport, ADamagedGridStillGivesAReadableFile)
{
    TempFolder temp;
    const std::vector<std::vector<double>> damaged {
        { 1.0, 1.0, 1.0, 1.0 },
        { 3.0, 2.0, 1.0, 0.5 },
        { 1e300, 1e300 + 1, 0.5 },
        { 0.5, 1.0, 1.5, 1e9 },
    };
    for (const auto& times : damaged)
    {
        auto doc = documentOf ({ { 0.2, 1.8, "C" } }, 2);
        doc.tempo = BeatGrid::make (times, std::vector<int> (times.size(), 1));
        const auto file = temp.folder.getChildFile ("damaged.mid");
        ASSERT_TRUE (doc.midi (file, false, 1, 0, 3, true)) << times[0];
        EXPECT_EQ (ofType (readWithMido (file), "note_on").size(), 3u) << times[0];
    }
}
