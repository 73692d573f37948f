/*
 * Checks how a ChordProcessor turns its session into a memory block, how it reads one back, and
 * how far its undo reaches. The helpers at the top build the inputs: test tones, documents with
 * evenly spaced chords, and blocks made from handwritten XML, which can hold sessions the engine
 * would not write itself. The usual path is to feed a block to an engine through restore and
 * compare its document, library, parameters or message with expected values. The last tests
 * compare saved bytes with plainBlock, which builds the same session without reusing track texts.
 */
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
    // Text outside ASCII has to come in through fromUTF8, because juce::String's plain char
    // constructor expects ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The message an engine shows after it has accepted a block, even one with missing or repaired
    // fields. A refused block leaves the earlier message in place, so this text also tells the two
    // outcomes apart.
    const juce::String restoredMessage = utf8 ("和弦与校对已恢复；试听需要原音频仍在原路径。");

    struct TempFolder
    {
        // createTempFile only picks an unused name, so the folder still has to be made. The member
        // initialiser has already run when this body starts. Tests declare the TempFolder before
        // their engines, so the engines are destroyed first and the folder outlives them.
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("vorla-session");
    };

    // Writes a sine of peak 0.3. The length is given in samples: 2.0 seconds at 22050 per second
    // makes 44100.
    juce::File tone (const juce::File& file, double seconds, double hz)
    {
        return TestAudio::write (file, 22050.0, (juce::int64) (seconds * 22050.0), 1,
                                 [hz] (double t) { return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t)); });
    }

    // Divides the document's duration evenly among the labels: four labels over 2 seconds give
    // spans of 0.5 seconds. The duration must be set beforehand, or each span has no length. The
    // document is taken by value, so the caller's copy keeps its old chords.
    ChordDocument withChords (ChordDocument doc, std::initializer_list<const char*> labels)
    {
        doc.chords.clear();
        const double step = doc.duration / (double) labels.size();
        double at = 0.0;
        for (const auto* label : labels)
        {
            ChordSpan span;
            span.start = at;
            span.end = at + step;
            span.label = label;
            span.edited = true;
            doc.chords.add (span);
            at += step;
        }
        return doc;
    }

    // Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that
    // returns a value. XML that does not parse marks the test as failed and gives an empty block.
    juce::MemoryBlock block (const juce::String& xml)
    {
        juce::MemoryBlock result;
        auto element = juce::parseXML (xml);
        EXPECT_NE (element, nullptr) << xml;
        if (element != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*element, result);
        return result;
    }

    void restore (ChordProcessor& p, const juce::MemoryBlock& b)
    {
        p.setStateInformation (b.getData(), (int) b.getSize());
    }

    // JUCE's own base64 form puts the byte count in decimal and a dot before the data. The extra
    // bytes are zeros added behind the floats, which lets a case miss a whole number of floats (4
    // + 2 = 6 bytes) or go past a size limit (4800 + 4 = 4804).
    juce::String peaksText (const std::vector<float>& values, size_t extraBytes = 0)
    {
        juce::MemoryBlock bytes (values.data(), values.size() * sizeof (float));
        bytes.setSize (bytes.getSize() + extraBytes, true);
        return bytes.toBase64Encoding();
    }

    // A session of one track, written the way an older or a damaged run
    // could have left it.
    juce::String oneTrackSession (const juce::String& trackAttributes)
    {
        // The attributes are pasted in as raw XML, so callers must escape them. They should give
        // the id "a" for the track to match activeId. The song at the top level has a chord while
        // the track's own document has none, so the two can be told apart.
        return "<VORLA_CHORD_STATE schemaVersion=\"1\"><PARAM id=\"bpm\" value=\"90\"/>"
               "<VORLA_CHORD_DOCUMENT duration=\"10\" source=\"/music/a.wav\"><CHORD start=\"0\" end=\"5\" label=\"Am\"/></VORLA_CHORD_DOCUMENT>"
               "<LIBRARY activeId=\"a\"><TRACK " + trackAttributes + "><VORLA_CHORD_DOCUMENT duration=\"10\" source=\"/music/a.wav\"/></TRACK></LIBRARY>"
               "</VORLA_CHORD_STATE>";
    }

    // The size check is an ASSERT because the loop indexes both lists. It leaves this helper only;
    // the calling test carries on.
    void expectSameTracks (const std::vector<LibraryTrack>& a, const std::vector<LibraryTrack>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].id, b[i].id) << i;
            EXPECT_EQ (a[i].status, b[i].status) << i;
            EXPECT_EQ (a[i].message, b[i].message) << i;
            EXPECT_EQ (a[i].document, b[i].document) << i;
            EXPECT_EQ (a[i].peaks, b[i].peaks) << i;
        }
    }

    // The block as the engine wrote it before saves reused the text of
    // unchanged tracks: the whole tree built and written in one go.
    juce::MemoryBlock plainBlock (ChordProcessor& p)
    {
        // Comes before the document and the library are read, so both are taken in the state it
        // leaves behind.
        p.storeCurrent();
        // A copy, so appending the document and the list below does not touch the engine's live
        // parameter tree.
        auto state = p.parameters.copyState();
        // The results are compared byte for byte, so the order of children and properties matters
        // here: parameters, then the document, then the list. Changing it in one of the two
        // writers alone makes the comparison fail.
        state.appendChild (p.document().save(), nullptr);
        juce::ValueTree library ("LIBRARY");
        library.setProperty ("activeId", p.activeTrackId(), nullptr);
        for (const auto& track : p.library())
            library.appendChild (track.save(), nullptr);
        state.appendChild (library, nullptr);
        state.setProperty ("schemaVersion", 1, nullptr);
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), result);
        return result;
    }

    // Saves the way a host does, through getStateInformation. This is the path that may reuse
    // track texts, to be held against plainBlock.
    juce::MemoryBlock savedBlock (ChordProcessor& p)
    {
        juce::MemoryBlock result;
        p.getStateInformation (result);
        return result;
    }
}


// A whole working session goes into the block and comes back in another
// engine: the document, the music list in its order with the current track,
// the parameters; what belongs to the running engine (undo, practice loop, a
// job in flight) does not survive.
TEST (SessionState, RoundTripRestoresTheSessionAndBringsTheEngineToRest)
{
    TempFolder temp;
    juce::MemoryBlock saved;
    ChordDocument savedDocument;
    std::vector<LibraryTrack> savedTracks;
    juce::String savedActive;
    {
        ChordProcessor p;
        // The first entry names std::pair so that the list's element type can be deduced; the
        // other two are converted to it.
        for (auto [name, hz] : { std::pair { "one.wav", 220.0 }, { "two.wav", 330.0 }, { "three.wav", 440.0 } })
        {
            ASSERT_TRUE (p.loadAudio (tone (temp.folder.getChildFile (name), 2.0, hz))) << name;
            EXPECT_EQ (p.speed(), 1.0) << "a new song plays at its own speed";
            // Slowing the first song gives the speed check its meaning: if the speed stayed with
            // the engine instead of the song, the second file would start at 0.5.
            if (hz == 220.0)
                p.setSpeed (0.5);
        }
        // Back to the second song, analysed and corrected, practised slower.
        ASSERT_TRUE (p.loadAudio (temp.folder.getChildFile ("two.wav")));
        // Deliberately not a whole percent: 0.754 has to come back as 0.75.
        p.setSpeed (0.754);

        p.setParameterValue ("bpm", 96.5f);
        p.setParameterValue ("transpose", 3.0f);
        p.setParameterValue ("capo", 2.0f);
        p.setParameterValue ("previewPitch", 1.0f);
        p.setParameterValue ("grid", 2.0f);
        p.setParameterValue ("timing", 1.0f);

        auto doc = withChords (p.document(), { "C", "A:min", "F", "G7" });
        doc.title = utf8 ("第二首");
        doc.lyrics.add ({ 0.5, utf8 ("第一行") });
        doc.keyOverride = "A:min";
        // Recorded as an undo step, so the saving engine has a history that must be absent after
        // the restore.
        p.replace (doc, true);

        p.getStateInformation (saved);
        // The copies are taken after the save, when the parameters are already written into the
        // document, so they describe the same state as the block.
        savedDocument = p.document();
        savedTracks = p.library();
        savedActive = p.activeTrackId();
    }

    ASSERT_EQ (savedTracks.size(), 4u) << "one track per loaded file, the reloaded one too";
    EXPECT_EQ (savedDocument.displayTranspose, 3) << "the parameters are written into the document first";
    EXPECT_EQ (savedDocument.capoFret, 2);
    EXPECT_TRUE (savedDocument.followPitch);

    // The receiving engine is busy with something else.
    ChordProcessor q;
    // Each thing set up here must be gone after the restore: two undo steps, a practice loop from
    // 1 to 2 seconds, and a finished analysis that service() has not yet picked up. Without them,
    // the checks for an engine at rest would pass on a fresh engine anyway.
    auto busy = ChordDocument();
    busy.duration = 5.0;
    q.replace (busy, true);
    q.replace (withChords (busy, { "G" }), true);
    ASSERT_TRUE (q.canUndo());
    q.practiceOn = true;
    q.practiceStart = 1.0;
    q.practiceEnd = 2.0;
    ChordProcessorTestAccess::finishJob (q, withChords (busy, { "E" }), {}, false);
    // Read after all the setup, so the difference checked later comes from the restore alone. It
    // must be exactly 1: the whole session arrives as one change, not one for each part.
    const int revision = q.revision.load();

    restore (q, saved);

    EXPECT_EQ (q.document(), savedDocument);
    expectSameTracks (q.library(), savedTracks);
    EXPECT_EQ (q.activeTrackId(), savedActive);
    // Loading two.wav again added a fourth track instead of returning to the second, so the active
    // song is the last in the list.
    EXPECT_EQ (q.library()[3].id, savedActive);
    EXPECT_NEAR (q.parameterValue ("bpm"), 96.5f, 1.0e-4);
    EXPECT_FLOAT_EQ (q.parameterValue ("transpose"), 3.0f);
    EXPECT_FLOAT_EQ (q.parameterValue ("capo"), 2.0f);
    EXPECT_FLOAT_EQ (q.parameterValue ("previewPitch"), 1.0f);
    EXPECT_FLOAT_EQ (q.parameterValue ("grid"), 2.0f);
    EXPECT_FLOAT_EQ (q.parameterValue ("timing"), 1.0f);
    EXPECT_EQ (q.speed(), 0.75) << "the active song's speed, in whole percent";
    EXPECT_EQ (q.library()[0].speed, 0.5);
    EXPECT_EQ (q.library()[2].speed, 1.0);
    EXPECT_FALSE (q.canUndo());
    EXPECT_FALSE (q.practiceOn.load());
    EXPECT_EQ (q.practiceStart.load(), 0.0);
    EXPECT_EQ (q.practiceEnd.load(), 0.0);
    EXPECT_FALSE (q.previewing.load());
    EXPECT_EQ (q.revision.load(), revision + 1);
    EXPECT_EQ (q.message(), restoredMessage);

    // The job that was running belongs to the replaced session.
    q.service();
    // Had service() delivered the waiting result, the document would now hold the single chord
    // "E". It drops the result and reports the cancelled analysis in place of the restored
    // message.
    EXPECT_EQ (q.document(), savedDocument);
    EXPECT_EQ (q.message(), utf8 ("分析已取消，保留当前和弦。"));

    // The restored engine saves what it restored.
    juce::MemoryBlock again;
    // A second save and restore shows that nothing gets lost between reading a block and writing
    // it again.
    q.getStateInformation (again);
    ChordProcessor r;
    restore (r, again);
    EXPECT_EQ (r.document(), savedDocument);
    expectSameTracks (r.library(), savedTracks);
}

TEST (SessionState, BlockHoldsDocumentThenLibraryWithTracksInOrder)
{
    ChordProcessor p;
    restore (p, block (oneTrackSession ("id=\"a\" status=\"x\"")));
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VORLA_CHORD_STATE");
    EXPECT_EQ (xml->getIntAttribute ("schemaVersion"), 1);

    juce::StringArray order;
    for (auto* child : xml->getChildIterator())
        order.add (child->getTagName());
    // One PARAM for each host-facing parameter, then the song, then the list.
    juce::StringArray expected;
    // The session names only bpm, yet the saved block holds a PARAM for every parameter, so the
    // expected count comes from the engine and not from the input.
    for (int i = 0; i < p.getParameters().size(); ++i)
        expected.add ("PARAM");
    expected.addArray ({ "VORLA_CHORD_DOCUMENT", "LIBRARY" });
    EXPECT_EQ (order, expected);

    auto* library = xml->getChildByName ("LIBRARY");
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getStringAttribute ("activeId"), "a");
    auto* track = library->getChildByName ("TRACK");
    ASSERT_NE (track, nullptr);
    EXPECT_EQ (track->getStringAttribute ("id"), "a");
    // No peaks were given, so this is JUCE's encoding of zero bytes: the count 0, the dot and no
    // data.
    EXPECT_EQ (track->getStringAttribute ("peaks"), "0.");
    ASSERT_NE (track->getChildByName ("VORLA_CHORD_DOCUMENT"), nullptr);
}

// A song's practice speed is saved with its track only when it is not the
// song's own, so sessions without speeds stay as older builds wrote them;
// what a damaged session holds instead becomes a speed the engine can play.
TEST (SessionState, TrackSpeedIsSavedWhenSetAndReadWithinItsRange)
{
    LibraryTrack plain;
    EXPECT_FALSE (plain.save().hasProperty ("speed"));

    // Numbers are rounded to whole percents and held between 0.25 and 1.5: 0.333 gives 0.33, 0.1
    // gives 0.25 and 4 gives 1.5. Text that is no finite number gives the song's own speed, 1.0.
    // That needs a check of its own, since JUCE reads "abc" as 0, which the range alone would turn
    // into 0.25.
    const std::pair<const char*, double> saved[] = {
        { "0.75", 0.75 }, { "1.5", 1.5 }, { "0.333", 0.33 }, { "0.1", 0.25 }, { "4", 1.5 }, { "-1", 0.25 },
        { "abc", 1.0 }, { "nan", 1.0 }, { "1e999", 1.0 }, { "", 1.0 },
    };
    for (const auto& [text, expected] : saved)
    {
        auto tree = plain.save();
        // Set as a string because attributes read from XML arrive as strings too.
        tree.setProperty ("speed", juce::String (text), nullptr);
        EXPECT_EQ (LibraryTrack::load (tree).speed, expected) << text;
    }

    LibraryTrack slowed;
    slowed.speed = 0.6;
    EXPECT_EQ (LibraryTrack::load (slowed.save()).speed, 0.6);
    EXPECT_NE (slowed, plain) << "a changed speed is a changed track, saved again";
}

// A track's status is saved as a code, so rewording what the list shows
// never breaks a saved session; sessions that stored the shown text instead
// are still read.
TEST (SessionState, TrackStatusIsSavedAsACodeAndOldTextsAreRead)
{
    const std::pair<TrackStatus, const char*> saved[] = {
        { TrackStatus::waiting, "waiting" }, { TrackStatus::analysing, "analysing" },
        { TrackStatus::analysed, "analysed" }, { TrackStatus::failed, "failed" },
    };
    for (const auto& [status, code] : saved)
    {
        LibraryTrack track;
        track.status = status;
        const auto tree = track.save();
        EXPECT_EQ (tree.getProperty ("status").toString(), code);
        // Restarted, a running analysis is waiting again; the rest is kept.
        EXPECT_EQ (LibraryTrack::load (tree).status, status == TrackStatus::analysing ? TrackStatus::waiting : status) << code;
    }

    struct Case { juce::String attribute; TrackStatus read; };
    // Codes and old texts are matched exactly: "Analysed" with a capital is unknown. Whatever is
    // unknown or empty is read as waiting, so the track stays in the list.
    const Case cases[] = {
        { "waiting", TrackStatus::waiting },        { "analysed", TrackStatus::analysed },
        { "failed", TrackStatus::failed },          { "analysing", TrackStatus::waiting },
        { utf8 ("待分析"), TrackStatus::waiting },  { utf8 ("已分析"), TrackStatus::analysed },
        { utf8 ("失败"), TrackStatus::failed },     { utf8 ("分析中"), TrackStatus::waiting },
        { utf8 ("已校对"), TrackStatus::waiting },  { "Analysed", TrackStatus::waiting },
        { "", TrackStatus::waiting },
    };
    for (const auto& c : cases)
    {
        ChordProcessor p;
        restore (p, block (oneTrackSession ("id=\"a\" status=\"" + c.attribute + "\"")));
        ASSERT_EQ (p.library().size(), 1u) << c.attribute;
        EXPECT_EQ (p.library()[0].status, c.read) << c.attribute;

        // Saved again, the old text has become its code.
        juce::MemoryBlock again;
        p.getStateInformation (again);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* track = xml->getChildByName ("LIBRARY")->getChildByName ("TRACK");
        // What is written depends on the status that was read, not on the text that came in: "分析中"
        // is read as waiting and leaves as "waiting".
        EXPECT_EQ (track->getStringAttribute ("status"), TrackStatusText::code (c.read)) << c.attribute;
    }

    // The shown texts are the same words that old sessions stored. Rewording them changes these
    // four lines, but the old words in the cases above must still be read.
    EXPECT_EQ (TrackStatusText::shown (TrackStatus::waiting), utf8 ("待分析"));
    EXPECT_EQ (TrackStatusText::shown (TrackStatus::analysing), utf8 ("分析中"));
    EXPECT_EQ (TrackStatusText::shown (TrackStatus::analysed), utf8 ("已分析"));
    EXPECT_EQ (TrackStatusText::shown (TrackStatus::failed), utf8 ("失败"));
}

// The repairs a saved track gets, one field at a time; nothing is refused.
TEST (SessionState, SavedTracksAreRepairedFieldByField)
{
    // The first six values cover the edges of the range from 0 to 1 and the two kinds of
    // non-finite number; the rest are ordinary levels that must pass unchanged.
    std::vector<float> full (1200, 0.5f);
    full[0] = 1.5f;
    full[1] = -0.2f;
    full[2] = std::numeric_limits<float>::quiet_NaN();
    full[3] = std::numeric_limits<float>::infinity();
    full[4] = 1.0f;
    full[5] = 0.0f;

    constexpr auto waiting = TrackStatus::waiting;
    struct Case { const char* what; juce::String attributes; TrackStatus status; size_t peaks; };
    // Peaks are taken whole or not at all. 4804 bytes are 1201 whole floats, one too many, and
    // give none instead of the first 1200. The count before the dot cannot be relied on:
    // "4000.AAAA" promises 4000 bytes while four characters carry 3, and JUCE's decoder would fill
    // the rest with zeros. 99999999999 does not even fit in an int, and "0.5 0.7" reads as a count
    // of 0.
    const Case cases[] = {
        { "running becomes waiting",   "id=\"a\" status=\"" + utf8 ("分析中") + "\"",                 waiting, 0 },
        { "other statuses stay",       "id=\"a\" status=\"" + utf8 ("失败") + "\" message=\"x\"",     TrackStatus::failed, 0 },
        { "missing status is waiting", "id=\"a\"",                                                     waiting, 0 },
        { "1200 values",               "id=\"a\" peaks=\"" + peaksText (full) + "\"",                  waiting, 1200 },
        { "4804 bytes: none",          "id=\"a\" peaks=\"" + peaksText (full, 4) + "\"",               waiting, 0 },
        { "not whole floats: none",    "id=\"a\" peaks=\"" + peaksText ({ 0.5f }, 2) + "\"",           waiting, 0 },
        { "negative count: none",      "id=\"a\" peaks=\"-8.AAAAAAAAAAA\"",                            waiting, 0 },
        { "count beyond its text",     "id=\"a\" peaks=\"4000.AAAA\"",                                 waiting, 0 },
        { "huge count: none",          "id=\"a\" peaks=\"99999999999.AAAA\"",                          waiting, 0 },
        { "not base64 at all",         "id=\"a\" peaks=\"0.5 0.7\"",                                   waiting, 0 },
    };

    for (const auto& c : cases)
    {
        ChordProcessor p;
        restore (p, block (oneTrackSession (c.attributes)));
        const auto tracks = p.library();
        ASSERT_EQ (tracks.size(), 1u) << c.what;
        EXPECT_EQ (tracks[0].id, "a") << c.what;
        EXPECT_EQ (tracks[0].status, c.status) << c.what;
        EXPECT_EQ (tracks[0].peaks.size(), c.peaks) << c.what;
        EXPECT_EQ (p.message(), restoredMessage) << c.what;
    }

    ChordProcessor p;
    // The values inside an accepted list are repaired one by one. Finite ones are clamped, so 1.5
    // becomes 1 and -0.2 becomes 0. Clamping alone would turn infinity into 1, so non-finite
    // values have to be caught before it.
    restore (p, block (oneTrackSession ("id=\"a\" peaks=\"" + peaksText (full) + "\"")));
    const auto peaks = p.library()[0].peaks;
    ASSERT_EQ (peaks.size(), 1200u);
    EXPECT_EQ (peaks[0], 1.0f);
    EXPECT_EQ (peaks[1], 0.0f);
    EXPECT_EQ (peaks[2], 0.0f) << "NaN";
    EXPECT_EQ (peaks[3], 0.0f) << "infinity is not a level";
    EXPECT_EQ (peaks[4], 1.0f);
    EXPECT_EQ (peaks[5], 0.0f);
    EXPECT_EQ (peaks[6], 0.5f);
}

TEST (SessionState, TracksWithoutAUsableIdGetANewOne)
{
    ChordProcessor p;
    // Covers a missing id, an empty one, and one used twice. The first track with "b" keeps it,
    // which is why the active id still finds the track it meant.
    restore (p, block ("<VORLA_CHORD_STATE><LIBRARY activeId=\"b\">"
                       "<TRACK status=\"x\"/><TRACK id=\"\"/><TRACK id=\"b\"/><TRACK id=\"b\" message=\"second b\"/>"
                       "<OTHER id=\"c\"/></LIBRARY></VORLA_CHORD_STATE>"));
    const auto tracks = p.library();
    ASSERT_EQ (tracks.size(), 4u) << "children that are not tracks are ignored";
    // Turning the text into a Uuid and back gives the same text only if it is in the form Uuid
    // itself writes, so this shows that the new id is a generated one.
    EXPECT_TRUE (juce::Uuid (tracks[0].id).toString() == tracks[0].id && ! juce::Uuid (tracks[0].id).isNull()) << tracks[0].id;
    EXPECT_TRUE (tracks[1].id.isNotEmpty());
    EXPECT_EQ (tracks[2].id, "b");
    EXPECT_NE (tracks[3].id, "b") << "a repeated id would make the second track unreachable";
    EXPECT_EQ (tracks[3].message, "second b");
    EXPECT_NE (tracks[0].id, tracks[1].id);
    EXPECT_EQ (tracks[0].document.duration, 0.0) << "no document child: an empty document";
    EXPECT_EQ (p.activeTrackId(), "b");
}

// The saved current song always has its track: restoring writes it into the
// music list (under the saved active id, or a new one when there is none).
TEST (SessionState, RestoredSongIsMirroredIntoItsTrack)
{
    ChordProcessor p;
    // An old value that differs from the saved 5, so the last check can tell which of the two
    // reached the document.
    p.setParameterValue ("transpose", -2.0f);
    restore (p, block ("<VORLA_CHORD_STATE><PARAM id=\"transpose\" value=\"5\"/>"
                       "<VORLA_CHORD_DOCUMENT duration=\"10\"><CHORD start=\"0\" end=\"5\" label=\"Am\"/></VORLA_CHORD_DOCUMENT>"
                       "</VORLA_CHORD_STATE>"));
    const auto tracks = p.library();
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].id, p.activeTrackId());
    // No status was saved for this song; since it has chords, its new track counts as analysed.
    EXPECT_EQ (tracks[0].status, TrackStatus::analysed);
    EXPECT_EQ (tracks[0].document.chords.size(), 1);
    EXPECT_EQ (p.document().displayTranspose, 5) << "the restored parameters, not the old ones";
}

// Blocks an older or a broken run left. What is not a session of this kind
// changes nothing at all; a session with fields missing restores what it has.
TEST (SessionState, OldOrDamagedBlocksNeverCrashAndForeignOnesChangeNothing)
{
    TempFolder temp;
    // One valid block, from which the cut, flipped and lying variants below are made, so each
    // differs from a readable session by its damage alone.
    juce::MemoryBlock good;
    {
        ChordProcessor p;
        ASSERT_TRUE (p.loadAudio (tone (temp.folder.getChildFile ("a.wav"), 2.0, 220.0)));
        p.replace (withChords (p.document(), { "C", "G" }), true);
        p.getStateInformation (good);
    }

    const auto cut = [&] (size_t size) { return juce::MemoryBlock (good.getData(), std::min (size, good.getSize())); };
    auto flipped = good;
    // The block starts with JUCE's four-byte magic number; changing one byte of it is enough to
    // have the block refused.
    static_cast<char*> (flipped.getData())[0] ^= 0x55;
    auto lying = good;
    const juce::uint32 hugeLength = 0x7fffffff;
    // Bytes 4 to 7 hold the length of the text. A huge value there, with the data halved
    // afterwards, tests that the reader goes by the size it was handed and does not read past the
    // end.
    std::memcpy (static_cast<char*> (lying.getData()) + 4, &hugeLength, 4);
    lying.setSize (good.getSize() / 2);

    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), other);

    const struct { const char* what; juce::MemoryBlock data; } untouched[] = {
        { "empty", {} },
        { "header only", cut (8) },
        { "cut in the middle", cut (good.getSize() / 2) },
        { "one byte short of its end tag", cut (good.getSize() - 3) },
        { "wrong magic number", flipped },
        { "length beyond the data", lying },
        { "another root", other },
        { "plain text", juce::MemoryBlock ("VORLA_CHORD_STATE", 17) },
    };

    for (const auto& c : untouched)
    {
        // The engine gets a song, an undo step and a message of its own first, because on an empty
        // engine a wrongly accepted block could go unnoticed.
        ChordProcessor p;
        ASSERT_TRUE (p.loadAudio (temp.folder.getChildFile ("a.wav")));
        p.replace (withChords (p.document(), { "F" }), true);
        p.setMessage ("before");
        const auto document = p.document();
        const auto tracks = p.library();
        const int revision = p.revision.load();

        restore (p, c.data);
        EXPECT_EQ (p.document(), document) << c.what;
        expectSameTracks (p.library(), tracks);
        // An accepted session clears the undo history, so a step that is still there shows that
        // the restore stopped before changing anything.
        EXPECT_TRUE (p.canUndo()) << c.what;
        EXPECT_EQ (p.revision.load(), revision) << c.what;
        EXPECT_EQ (p.message(), "before") << c.what;
    }

    // Sessions with parts missing: older runs kept only the parameters.
    const struct { const char* what; const char* xml; double duration; size_t tracks; float bpm; } partial[] = {
        { "parameters only", "<VORLA_CHORD_STATE><PARAM id=\"bpm\" value=\"88\"/></VORLA_CHORD_STATE>", 0.0, 0, 88.0f },
        { "no library", "<VORLA_CHORD_STATE><VORLA_CHORD_DOCUMENT duration=\"7\"/></VORLA_CHORD_STATE>", 7.0, 1, 120.0f },
        { "no document", "<VORLA_CHORD_STATE><LIBRARY><TRACK id=\"t\"/></LIBRARY></VORLA_CHORD_STATE>", 0.0, 1, 120.0f },
        { "empty", "<VORLA_CHORD_STATE/>", 0.0, 0, 120.0f },
        { "nonsense values", "<VORLA_CHORD_STATE><PARAM id=\"bpm\" value=\"x\"/><VORLA_CHORD_DOCUMENT duration=\"-4\"/>"
                             "<LIBRARY activeId=\"\"><TRACK id=\"t\" peaks=\"x.y\"><VORLA_CHORD_DOCUMENT bpm=\"nan\"/></TRACK></LIBRARY>"
                             "</VORLA_CHORD_STATE>", 0.0, 1, 120.0f },
    };

    // What is missing or unreadable falls back to a default: bpm to 120, a duration of -4 to 0. A
    // document with a duration gets a track of its own even without a list, which gives one track
    // for "no library". An empty document gets none, so "nonsense values" ends with its single
    // saved track.
    for (const auto& c : partial)
    {
        ChordProcessor p;
        restore (p, block (c.xml));
        EXPECT_EQ (p.document().duration, c.duration) << c.what;
        EXPECT_EQ (p.library().size(), c.tracks) << c.what;
        EXPECT_FLOAT_EQ (p.parameterValue ("bpm"), c.bpm) << c.what;
        EXPECT_EQ (p.message(), restoredMessage) << c.what;
    }
}

TEST (Undo, FortyStepsAndAnEmptyStackChangesNothing)
{
    ChordProcessor p;
    ChordDocument doc;
    doc.duration = 60.0;
    // Not recorded as a step, so the stack is still empty when the loop starts.
    p.replace (doc, false);

    for (int i = 1; i <= 45; ++i)
    {
        doc.title = juce::String (i);
        p.replace (doc, true);
    }
    // Each recorded replace keeps the document it replaces. The 45 edits push the untitled one and
    // then "1" to "44"; with 40 kept, the oldest left is "5".
    EXPECT_EQ (ChordProcessorTestAccess::undoDepth (p), 40u);

    for (int step = 1; step <= 40; ++step)
    {
        ASSERT_TRUE (p.canUndo()) << step;
        p.undo();
        // The first undo brings back "44" (45 - 1) and the fortieth "5" (45 - 40).
        EXPECT_EQ (p.document().title, juce::String (45 - step)) << step;
    }
    EXPECT_FALSE (p.canUndo()) << "the 41st step finds nothing";
    EXPECT_EQ (p.document().title, "5") << "the five oldest snapshots were dropped";

    const auto before = p.document();
    const int revision = p.revision.load();
    p.undo();
    EXPECT_EQ (p.document(), before);
    EXPECT_EQ (p.revision.load(), revision);
}

// Saves write the texts of unchanged tracks from the previous save. Through a
// run of changes to the current song, to other tracks and to the whole list,
// every block is byte for byte the one the whole tree gives, and restores.
TEST (SessionState, ReusedTrackTextsGiveTheBlockOfTheWholeTree)
{
    TempFolder temp;
    const auto audio = tone (temp.folder.getChildFile ("a.wav"), 1.0, 220.0);

    // All values are distinct and lie between 0 and 1, so the restore has nothing to repair in
    // them.
    std::vector<float> peaks (1200);
    for (size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = (float) i / 1200.0f;
    juce::StringArray trackXml;
    for (int i = 0; i < 4; ++i)
    {
        juce::String tracks;
        // The message contains characters that XML must escape and a line break, so a reused text
        // has to be escaped just as the whole tree's writer does it.
        tracks << "<TRACK id=\"t" << i << "\" status=\"" << utf8 ("已分析") << "\" message=\"a &amp; &lt;b&gt; &quot;c&quot;&#10;d\" peaks=\""
               << peaksText (peaks) << "\"><VORLA_CHORD_DOCUMENT duration=\"10\" source=\"" << audio.getFullPathName()
               << "\" title=\"" << utf8 ("歌 ") << i << "\"><LYRIC start=\"1\" text=\"" << utf8 ("第一行") << "\"/>"
               << "<CHORD start=\"0\" end=\"5\" label=\"Am\"/><CHORD start=\"5\" end=\"10\" label=\"G7\"/></VORLA_CHORD_DOCUMENT></TRACK>";
        trackXml.add (tracks);
    }
    // The current song has the chord D while its track t1 is saved with Am and G7. The restore
    // therefore has to write the song into the track, and t1's text must follow.
    const auto sessionOf = [&] (const juce::StringArray& tracks)
    {
        return "<VORLA_CHORD_STATE schemaVersion=\"1\"><PARAM id=\"bpm\" value=\"90\"/>"
               "<VORLA_CHORD_DOCUMENT duration=\"10\" source=\"" + audio.getFullPathName() + "\">"
               "<CHORD start=\"0\" end=\"10\" label=\"D\"/></VORLA_CHORD_DOCUMENT>"
               "<LIBRARY activeId=\"t1\">" + tracks.joinIntoString ({}) + "</LIBRARY></VORLA_CHORD_STATE>";
    };
    const auto session = sessionOf (trackXml);
    auto reordered = trackXml;
    // Moving 3 to the front gives 3, 0, 1, 2; the next move gives 3, 1, 0, 2. Ids and songs stay
    // paired and only their places change.
    reordered.move (3, 0);
    reordered.move (2, 1);

    ChordProcessor p;
    const auto edit = [&p] (const char* label)
    {
        auto doc = p.document();
        // getReference must not be called on an empty array, so an edit without chords stops here.
        ASSERT_FALSE (doc.chords.isEmpty());
        doc.chords.getReference (0).label = label;
        p.replace (doc, true);
    };

    struct Step { const char* what; std::function<void()> change; };
    // The steps run in this order on the same engine, each starting from the state and the kept
    // texts the one before left. Steps that change nothing are there to save with every text
    // reusable. Restoring the same ids with other chords catches a text that is looked up by id
    // alone.
    const Step steps[] = {
        { "fresh engine, no list", [] {} },
        { "restored list", [&] { restore (p, block (session)); } },
        { "saved again unchanged", [] {} },
        { "current song edited", [&] { edit ("F"); } },
        { "edited once more", [&] { edit ("Dm"); } },
        { "undone", [&] { p.undo(); } },
        { "parameters changed", [&] { p.setParameterValue ("transpose", 4.0f); p.setParameterValue ("bpm", 101.0f); } },
        { "switched to another song", [&] { ASSERT_TRUE (p.selectTrack ("t3", false)); } },
        { "its analysis arrived", [&] {
              ChordProcessorTestAccess::finishJob (p, withChords (p.document(), { "E", "B7" }), {}, false);
              p.service(); } },
        { "a song imported", [&] { p.importFiles ({ tone (temp.folder.getChildFile ("b.wav"), 1.0, 330.0) }); } },
        { "another list restored, ids reused with other songs",
          [&] { restore (p, block (session.replace ("label=\"Am\"", "label=\"C\"").replace ("activeId=\"t1\"", "activeId=\"\""))); } },
        { "the first list restored once more", [&] { restore (p, block (session)); } },
        { "the same songs restored in another order", [&] { restore (p, block (sessionOf (reordered))); } },
        { "an empty list restored", [&] { restore (p, block ("<VORLA_CHORD_STATE><LIBRARY activeId=\"x\"/></VORLA_CHORD_STATE>")); } },
    };

    for (const auto& step : steps)
    {
        step.change();
        // Both blocks are taken with no change in between, so a difference can only come from how
        // they were written.
        const auto expected = plainBlock (p);
        const auto saved = savedBlock (p);
        ASSERT_EQ (saved, expected) << step.what;

        // A fresh engine has no kept texts or earlier session, so what it shows comes from the
        // saved bytes alone.
        ChordProcessor q;
        restore (q, saved);
        EXPECT_EQ (q.document(), p.document()) << step.what;
        expectSameTracks (q.library(), p.library());
        EXPECT_EQ (q.activeTrackId(), p.activeTrackId()) << step.what;
        for (const auto* id : { "bpm", "transpose", "capo", "previewPitch", "grid", "timing" })
            EXPECT_EQ (q.parameterValue (id), p.parameterValue (id)) << step.what << " " << id;
    }
}

// A snapshot is what the session was when it was taken: written out later on
// another thread, while the engine goes on changing, it is still that block.
TEST (SessionState, SnapshotWrittenLaterOnAnotherThreadIsTheSessionWhenTaken)
{
    ChordProcessor p;
    juce::String tracks;
    for (int i = 0; i < 30; ++i)
        tracks << "<TRACK id=\"t" << i << "\"><VORLA_CHORD_DOCUMENT duration=\"100\" title=\"song " << i
               << "\"><CHORD start=\"0\" end=\"50\" label=\"C\"/></VORLA_CHORD_DOCUMENT></TRACK>";
    restore (p, block ("<VORLA_CHORD_STATE><VORLA_CHORD_DOCUMENT duration=\"100\"/><LIBRARY activeId=\"t0\">" + tracks
                       + "</LIBRARY></VORLA_CHORD_STATE>"));

    // Half the texts are kept from a save, half are written on the thread.
    (void) savedBlock (p);
    // Changes the 15 even-numbered tracks after the save. The odd ones keep texts that still fit,
    // so the snapshot has to bring both kinds together.
    for (int i = 0; i < 30; i += 2)
    {
        ASSERT_TRUE (p.selectTrack ("t" + juce::String (i), false));
        auto doc = p.document();
        doc.title = "changed " + juce::String (i);
        p.replace (doc, true);
    }

    // Built just before the snapshot from the same state; it is the yardstick once the engine has
    // moved on.
    const auto expected = plainBlock (p);
    const auto snapshot = p.sessionSnapshot();

    juce::MemoryBlock written;
    // Only the thread touches the written block until join; the test reads it afterwards.
    std::thread writer ([&] { snapshot.writeTo (written); });
    // Edits the odd-numbered tracks, the very ones whose kept texts the snapshot may be using, and
    // saves after each edit. Those texts are thus replaced in the engine while the thread may
    // still be writing, and the snapshot must not notice.
    for (int i = 1; i < 30; i += 2)
    {
        ASSERT_TRUE (p.selectTrack ("t" + juce::String (i), false));
        auto doc = p.document();
        doc.title = "later " + juce::String (i);
        p.replace (doc, true);
        (void) savedBlock (p);
    }
    writer.join();

    EXPECT_EQ (written, expected);
    // Texts the thread made for older states must not end up in a later save, so the engine's
    // final block is checked against the whole tree once more.
    EXPECT_EQ (savedBlock (p), plainBlock (p)) << "texts kept by the thread are those of the tracks they were written from";
}
