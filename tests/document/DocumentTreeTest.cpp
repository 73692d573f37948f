/*
 * Checks how ChordDocument maps to and from a ValueTree in memory, without touching the disk.
 * fullDocument() supplies values that load must accept untouched, so it serves the tests of saved
 * order and of the round trip. fileTree() and child() build input by hand for the tests of limits
 * and of dropped children. Root values out of range are corrected field by field, while a bad
 * child is dropped whole and its neighbours stay. The last test covers copying and moving the
 * document itself.
 */
#include "document/ChordDocument.h"

#include <gtest/gtest.h>

namespace
{
// Builds the tree as a file would deliver it: every value as text.
juce::ValueTree fileTree (std::initializer_list<std::pair<const char*, const char*>> properties)
{
    juce::ValueTree tree ("VORLA_CHORD_DOCUMENT");
    for (auto& [name, value] : properties)
        tree.setProperty (name, juce::String (value), nullptr);
    return tree;
}

// Builds one child node, also with text values; the caller appends it to a root.
juce::ValueTree child (const char* type, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    juce::ValueTree tree (type);
    for (auto& [name, value] : properties)
        tree.setProperty (name, juce::String (value), nullptr);
    return tree;
}

// Gives each saved root property a value other than its default, so a field forgotten in save,
// load or the comparison has a chance to show. The values must stay inside the limits of load, or
// the round trip test would fail on a correction.
ChordDocument fullDocument()
{
    ChordDocument doc;
    doc.capoFret = 3;
    doc.displayTranspose = -7;
    doc.followPitch = true;
    doc.keyOverride = "F#m";
    doc.source = "/music/song.wav";
    doc.warning = juce::String::fromUTF8 ("节奏需复核");
    doc.title = juce::String::fromUTF8 ("月亮代表我的心");
    doc.artist = "A & B \"quoted\" <x>";
    doc.tempoNote = "note";
    doc.detectedBpm = 123.456;
    doc.tempoStable = true;
    doc.lyrics.add ({ 1.25, juce::String::fromUTF8 ("你问我爱你有多深") });
    // A start of -1 marks a line without a time. It follows a timed line, so the round trip also
    // shows that lyrics are not sorted, and the outer spaces show that text is not trimmed.
    doc.lyrics.add ({ -1, "  spaced  " });
    doc.duration = 187.123456789;
    doc.bpm = 97.3;
    doc.gridOffset = 0.3; // the file keeps about 16 significant digits, so no 0.1 + 0.2 here
    doc.hostOrigin = -12.5;
    doc.captured = true;

    ChordSpan a;
    a.start = 0;
    // One third has no finite decimal form, so it tests the precision of numbers written as text.
    a.end = 1.0 / 3.0;
    a.label = "A:min";
    a.likelihood = -4.123456789012345;
    a.review = true;
    ChordSpan b;
    b.start = 1.0 / 3.0;
    b.end = 2.5;
    b.label = "N";
    b.edited = true;
    doc.chords.add (a);
    doc.chords.add (b);

    doc.tempo.add ({ 0.5, 16, 96 });
    doc.tempo.add ({ 3.0, 20, 120.5 });
    return doc;
}

TEST (DocumentTree, SaveWritesPropertiesAndChildrenInOrder)
{
    const auto tree = fullDocument().save();

    ASSERT_TRUE (tree.hasType ("VORLA_CHORD_DOCUMENT"));
    // The order matters as well as the names, since the written file lists its attributes in this
    // order.
    const char* expected[] = { "capoFret", "displayTranspose", "followPitch", "keyOverride", "source", "warning",
                               "title", "artist", "detectedBpm", "tempoStable", "tempoNote", "duration", "bpm",
                               "gridOffset", "hostOrigin", "captured" };
    ASSERT_EQ (tree.getNumProperties(), (int) std::size (expected));
    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), juce::String (expected[i]));

    juce::StringArray types;
    for (const auto& c : tree)
        types.add (c.getType().toString());
    EXPECT_EQ (types.joinIntoString (","), "LYRIC,LYRIC,CHORD,CHORD,TEMPO,TEMPO");

    // Index 2 is the first chord, as the two lyric lines come before it.
    const auto chord = tree.getChild (2);
    juce::StringArray names;
    for (int i = 0; i < chord.getNumProperties(); ++i)
        names.add (chord.getPropertyName (i).toString());
    EXPECT_EQ (names.joinIntoString (","), "start,end,label,likelihood,review,edited");
    EXPECT_EQ (chord["label"].toString(), "A:min");
}

TEST (DocumentTree, SavedDocumentLoadsBackUnchanged)
{
    const auto doc = fullDocument();
    // First without any text in between, so the values keep their own types.
    EXPECT_EQ (ChordDocument::load (doc.save()), doc);

    // The same through XML text, where every value becomes an attribute string.
    auto xml = doc.save().createXml();
    ASSERT_NE (xml, nullptr);
    auto reparsed = juce::parseXML (xml->toString());
    ASSERT_NE (reparsed, nullptr);
    EXPECT_EQ (ChordDocument::load (juce::ValueTree::fromXml (*reparsed)), doc);
}

TEST (DocumentTree, RootValuesAreClampedFieldByField)
{
    // The field getter returns double, so integer and floating-point fields can share one table.
    struct Case { const char* name; const char* value; std::function<double (const ChordDocument&)> field; double expected; };
    // Most fields move to the nearest limit: capoFret 15 becomes 12 and bpm 10 becomes 20.
    // detectedBpm is different, as a value out of range becomes 0: 400 gives 0, while 300 is still
    // kept. The twenty-digit capoFret does not fit an int and must still end at 12 rather than
    // wrap around.
    const Case cases[] = {
        { "capoFret", "15", [] (auto& d) { return d.capoFret; }, 12 },
        { "capoFret", "-3", [] (auto& d) { return d.capoFret; }, 0 },
        { "capoFret", "99999999999999999999", [] (auto& d) { return d.capoFret; }, 12 },
        { "displayTranspose", "-30", [] (auto& d) { return d.displayTranspose; }, -24 },
        { "displayTranspose", "30", [] (auto& d) { return d.displayTranspose; }, 24 },
        { "bpm", "500", [] (auto& d) { return d.bpm; }, 300 },
        { "bpm", "10", [] (auto& d) { return d.bpm; }, 20 },
        { "bpm", "96.5", [] (auto& d) { return d.bpm; }, 96.5 },
        { "detectedBpm", "400", [] (auto& d) { return d.detectedBpm; }, 0 },
        { "detectedBpm", "-1", [] (auto& d) { return d.detectedBpm; }, 0 },
        { "detectedBpm", "300", [] (auto& d) { return d.detectedBpm; }, 300 },
        { "duration", "1000", [] (auto& d) { return d.duration; }, 900 },
        { "duration", "-5", [] (auto& d) { return d.duration; }, 0 },
        { "gridOffset", "50", [] (auto& d) { return d.gridOffset; }, 30 },
        { "gridOffset", "-1", [] (auto& d) { return d.gridOffset; }, 0 },
    };

    for (auto& c : cases)
    {
        auto tree = fileTree ({ { "duration", "30" } });
        // Replaces the 30 set above when the case is about duration itself.
        tree.setProperty (c.name, juce::String (c.value), nullptr);
        EXPECT_EQ (c.field (ChordDocument::load (tree)), c.expected) << c.name << "=" << c.value;
    }

    const auto defaults = ChordDocument::load (fileTree ({}));
    EXPECT_EQ (defaults, ChordDocument());
    EXPECT_EQ (defaults.bpm, 120.0);

    // Values that are not numbers fall back rather than poisoning later arithmetic.
    juce::ValueTree odd ("VORLA_CHORD_DOCUMENT");
    // Stored as a double, not as text. Comparisons with NaN are false, so a plain range check can
    // let it through.
    const double nan = std::nan ("");
    odd.setProperty ("duration", nan, nullptr)
        .setProperty ("bpm", nan, nullptr)
        .setProperty ("detectedBpm", nan, nullptr)
        .setProperty ("gridOffset", nan, nullptr)
        .setProperty ("capoFret", nan, nullptr);
    const auto fixed = ChordDocument::load (odd);
    EXPECT_EQ (fixed.duration, 0.0);
    // The fallback is the default 120, not the lower limit of 20.
    EXPECT_EQ (fixed.bpm, 120.0);
    EXPECT_EQ (fixed.detectedBpm, 0.0);
    EXPECT_EQ (fixed.gridOffset, 0.0);
    EXPECT_EQ (fixed.capoFret, 0);
}

TEST (DocumentTree, ChildrenAreKeptOrDroppedOneByOne)
{
    auto tree = fileTree ({ { "duration", "100" } });
    const auto add = [&tree] (juce::ValueTree c) { tree.appendChild (c, nullptr); };

    // Added before the chords at 0 and 10, so the expected order shows that load sorts chords by
    // start.
    add (child ("CHORD", { { "start", "20" }, { "end", "30" }, { "label", "G" } }));
    add (child ("CHORD", { { "start", "0" }, { "end", "10" }, { "label", "C:maj" }, { "review", "1" } }));
    // An empty label is valid and the chord is kept.
    add (child ("CHORD", { { "start", "10" }, { "end", "20" }, { "label", "" } }));
    // A chord may end slightly after the duration of 100: 100.005 is kept, while 100.02 below is
    // dropped.
    add (child ("CHORD", { { "start", "99" }, { "end", "100.005" }, { "label", "Am" } }));
    add (child ("CHORD", { { "start", "99" }, { "end", "100.02" }, { "label", "Am" } }));     // past the end
    add (child ("CHORD", { { "start", "1" }, { "end", "2" }, { "label", "Cmaj9" } }));        // unknown quality
    add (child ("CHORD", { { "start", "-1" }, { "end", "2" }, { "label", "C" } }));           // before 0
    add (child ("CHORD", { { "start", "5" }, { "end", "5" }, { "label", "C" } }));            // empty
    // setProperty returns the tree, so the start can be added here as a real NaN instead of text.
    add (child ("CHORD", { { "end", "5" }, { "label", "C" } }).setProperty ("start", std::nan (""), nullptr));
    // Without a start the line is kept and gets -1, the mark for untimed.
    add (child ("LYRIC", { { "text", "untimed" } }));
    // Starts from -1 up to the duration are kept, so -2 and 100.5 are dropped while -0.5 and 100
    // stay.
    add (child ("LYRIC", { { "start", "-2" }, { "text", "dropped" } }));
    add (child ("LYRIC", { { "start", "100.5" }, { "text", "too late" } }));
    add (child ("LYRIC", { { "start", "-0.5" }, { "text", "odd but kept" } }));
    add (child ("LYRIC", { { "start", "100" }, { "text", "last" } }));
    // The accepted tempo runs from 15 to 750 with both ends included, so 14.9 and 751 are dropped.
    add (child ("TEMPO", { { "time", "0" }, { "beat", "0" }, { "bpm", "14.9" } }));
    add (child ("TEMPO", { { "time", "1" }, { "beat", "2" }, { "bpm", "751" } }));
    add (child ("TEMPO", { { "time", "2" }, { "beat", "4" }, { "bpm", "750" } }));
    add (child ("TEMPO", { { "time", "0" }, { "beat", "0" }, { "bpm", "15" } }));
    add (child ("UNKNOWN", { { "start", "1" } }));

    const auto doc = ChordDocument::load (tree);

    // Four of the nine chords survive.
    ASSERT_EQ (doc.chords.size(), 4);
    const double starts[] = { 0, 10, 20, 99 };
    const char* labels[] = { "C:maj", "", "G", "Am" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (doc.chords[i].start, starts[i]);
        EXPECT_EQ (doc.chords[i].label, juce::String (labels[i]));
    }
    EXPECT_TRUE (doc.chords[0].review);
    EXPECT_FALSE (doc.chords[0].edited);
    // The end is kept as given, not cut back to 100.
    EXPECT_EQ (doc.chords[3].end, 100.005);

    ASSERT_EQ (doc.lyrics.size(), 3);
    EXPECT_EQ (doc.lyrics[0], (LyricLine { -1, "untimed" }));
    EXPECT_EQ (doc.lyrics[1], (LyricLine { -0.5, "odd but kept" }));
    EXPECT_EQ (doc.lyrics[2], (LyricLine { 100, "last" }));

    ASSERT_EQ (doc.tempo.size(), 2); // file order, not sorted
    EXPECT_EQ (doc.tempo[0], (TempoPoint { 2, 4, 750 }));
    EXPECT_EQ (doc.tempo[1], (TempoPoint { 0, 0, 15 }));
}

TEST (DocumentTree, ATreeOfAnotherTypeGivesANewDocument)
{
    // Duration and chord would be valid under the right root, so only the type can be the reason
    // for the empty result.
    juce::ValueTree other ("VORLA_CHORD_STATE");
    other.setProperty ("duration", 30, nullptr);
    other.appendChild (child ("CHORD", { { "start", "0" }, { "end", "1" }, { "label", "C" } }), nullptr);

    EXPECT_EQ (ChordDocument::load (other), ChordDocument());
    EXPECT_EQ (ChordDocument::load (juce::ValueTree()), ChordDocument());
}

TEST (ChordDocumentValue, CopiesAreDeepAndMovesLeaveANewDocument)
{
    auto original = fullDocument();
    auto copy = original;
    // Edits the element in place, which would show in the original if the two shared their
    // storage.
    copy.chords.getReference (0).label = "G";
    copy.lyrics.clear();
    copy.title = "changed";
    EXPECT_EQ (original, fullDocument());

    ChordDocument moved (std::move (copy));
    EXPECT_EQ (moved.title, "changed");
    EXPECT_EQ (copy, ChordDocument()); // NOLINT: checking the moved-from state is the point

    // Starts with content, so move assignment has to replace old values and not just fill an empty
    // document.
    ChordDocument target = fullDocument();
    target = std::move (moved);
    EXPECT_EQ (target.title, "changed");
    EXPECT_EQ (moved, ChordDocument()); // NOLINT
    // A moved-from document returns to its real defaults, including a bpm that is not zero.
    EXPECT_EQ (moved.bpm, 120.0);
}
} // namespace
