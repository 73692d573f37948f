#include "EditorFixture.h"
#include "document/Harmony.h"

using namespace EditorTest;

namespace
{
    // C [0, 2] and Am [2, 4] joined, F [4.5, 6] after a gap, on a 10 s song; no undo step.
    void installSpans (Session& s)
    {
        s.setChords ({ { 0, 2, "C", true }, { 2, 4, "Am", true }, { 4.5, 6, "F", true } });
    }

    std::vector<std::tuple<double, double, juce::String, bool>> spansOf (const ChordDocument& doc)
    {
        std::vector<std::tuple<double, double, juce::String, bool>> result;
        for (const auto& span : doc.chords)
            result.emplace_back (span.start, span.end, span.label, span.edited);
        return result;
    }

    const auto saved = utf8 ("和弦修改已保存，可撤销。");
    const auto refused = utf8 ("修改未应用：请检查和弦、前后边界，最短30毫秒，不可重叠。");

    // The pixels a table cell draws, to compare with the text it should show.
    juce::Image cellPicture (ChordEditor& e, int row, int column)
    {
        juce::Image image (juce::Image::ARGB, 108, 27, true);
        juce::Graphics g (image);
        e.paintCell (g, row, column, 108, 27, false);
        return image;
    }

    juce::Image textPicture (const juce::String& text, float size)
    {
        juce::Image image (juce::Image::ARGB, 108, 27, true);
        juce::Graphics g (image);
        g.setColour (ChordEditor::ink);
        g.setFont (juce::Font (size));
        g.drawText (text, juce::Rectangle<int> (8, 0, 92, 27), juce::Justification::centredLeft, true);
        return image;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

// The edit row on the middle span Am [2, 4]: what is typed, and what the
// document becomes. The span joined before it is marked edited only when
// the border between them moves. Refused edits leave the document and the
// fields as typed.
TEST (EditorEditing, ApplyTakesTheEditRowOrExplainsWhyNot)
{
    struct Case
    {
        const char* what;
        const char *chord, *start, *end;
        bool ok;
        std::vector<std::tuple<double, double, juce::String, bool>> after;
    };
    const Case cases[] = {
        { "new label", "G7", "2.000", "4.000", true, { { 0, 2, "C", false }, { 2, 4, "G7", true }, { 4.5, 6, "F", false } } },
        { "canonical name stored", " C:maj ", "2", "4", true, { { 0, 2, "C", false }, { 2, 4, "C", true }, { 4.5, 6, "F", false } } },
        { "joined border drags the neighbour", "Am", "1.0", "4", true, { { 0, 1, "C", true }, { 1, 4, "Am", true }, { 4.5, 6, "F", false } } },
        { "grows into the gap", "Am", "2", "4.5", true, { { 0, 2, "C", false }, { 2, 4.5, "Am", true }, { 4.5, 6, "F", false } } },
        { "30 ms is enough", "Am", "2", "2.03", true, { { 0, 2, "C", false }, { 2, 2.03, "Am", true }, { 4.5, 6, "F", false } } },
        { "unknown chord", "Xyz", "2", "4", false, {} },
        { "empty chord is no chord", "", "2", "4", true, { { 0, 2, "C", false }, { 2, 4, "N", true }, { 4.5, 6, "F", false } } },
        { "neighbour left under 30 ms", "Am", "0.02", "4", false, {} },
        { "overlaps the next span", "Am", "2", "4.6", false, {} },
        { "empty end reads as 0", "Am", "2", "", false, {} },
        { "shorter than 30 ms", "Am", "2", "2.029", false, {} },
        { "end before start", "Am", "3", "2.5", false, {} },
        { "not a number", "Am", "abc", "4", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        s.loadSong (10.0);
        installSpans (s);
        const auto before = s.engine.document();
        s.editor->select (1);

        s.editor->chordField.setText (utf8 (c.chord), juce::dontSendNotification);
        s.editor->startField.setText (c.start, juce::dontSendNotification);
        s.editor->endField.setText (c.end, juce::dontSendNotification);
        s.editor->applyButton.onClick();

        if (c.ok)
        {
            EXPECT_EQ (s.engine.message(), saved);
            EXPECT_EQ (spansOf (s.engine.document()), c.after);
            s.engine.undo();
            EXPECT_EQ (s.engine.document(), before) << "one apply is one undo step";
            EXPECT_FALSE (s.engine.canUndo());
        }
        else
        {
            EXPECT_EQ (s.engine.message(), refused);
            EXPECT_EQ (s.engine.document(), before);
            EXPECT_FALSE (s.engine.canUndo());
            EXPECT_EQ (s.editor->chordField.getText(), utf8 (c.chord)) << "what was typed stays to be corrected";
            EXPECT_EQ (s.editor->endField.getText(), c.end);
        }
    }
}

// Relabelling a span whose times are not whole milliseconds, with the time
// fields left as shown, keeps its exact borders and its neighbour untouched.
TEST (EditorEditing, UntouchedTimeFieldsKeepTheExactBorders)
{
    Session s;
    s.open();
    s.loadSong (10.0);
    s.setChords ({ { 0, 2.414875, "C" }, { 2.414875, 4.0001, "Am" }, { 4.0001, 6, "F" } });
    s.editor->select (1);
    EXPECT_EQ (s.editor->startField.getText(), "2.415");
    s.editor->chordField.setText ("Dm", juce::dontSendNotification);
    s.editor->applyButton.onClick();

    const auto doc = s.engine.document();
    EXPECT_EQ (doc.chords[1].label, "Dm");
    EXPECT_EQ (doc.chords[1].start, 2.414875);
    EXPECT_EQ (doc.chords[1].end, 4.0001);
    EXPECT_FALSE (doc.chords[0].edited || doc.chords[2].edited) << "the neighbours were not corrected";
}

// Return in any of the three fields applies; the row then reads as corrected.
TEST (EditorEditing, ReturnInTheEditFieldsApplies)
{
    for (auto field : { &ChordEditor::chordField, &ChordEditor::startField, &ChordEditor::endField })
    {
        Session s;
        s.open();
        s.loadSong (10.0);
        installSpans (s);
        s.editor->select (2);
        EXPECT_EQ (s.editor->chordField.getText(), "F");
        EXPECT_EQ (s.editor->startField.getText(), "4.500");
        EXPECT_EQ (s.editor->endField.getText(), "6.000");

        s.editor->chordField.setText ("Dm7", juce::dontSendNotification);
        EXPECT_TRUE ((s.editor.get()->*field).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        Session::deliverPending();   // the field posts its Return to the message loop
        EXPECT_EQ (s.engine.message(), saved);
        s.tick();
        EXPECT_EQ (s.editor->documentCopy.chords[2].label, "Dm7");
        EXPECT_TRUE (s.editor->documentCopy.chords[2].edited);
    }
}

// Split at the playhead when it is well inside the span, else in the middle;
// merge takes the next span's end; neither works past the ends of the list.
TEST (EditorEditing, SplitAndMergeAtTheEdges)
{
    struct Case
    {
        const char* what;
        int row;
        double playhead;
        bool merge;
        std::vector<std::tuple<double, double, juce::String, bool>> after;   // empty: unchanged
    };
    const Case cases[] = {
        { "split the first span at the playhead", 0, 0.5, false, { { 0, 0.5, "C", true }, { 0.5, 2, "C", true }, { 2, 4, "Am", false }, { 4.5, 6, "F", false } } },
        { "playhead outside: the middle", 2, 8.0, false, { { 0, 2, "C", false }, { 2, 4, "Am", false }, { 4.5, 5.25, "F", true }, { 5.25, 6, "F", true } } },
        { "playhead 20 ms from the start: the middle", 1, 2.02, false, { { 0, 2, "C", false }, { 2, 3, "Am", true }, { 3, 4, "Am", true }, { 4.5, 6, "F", false } } },
        { "merge the first with the next", 0, 0.0, true, { { 0, 4, "C", true }, { 4.5, 6, "F", false } } },
        { "merge across the gap", 1, 0.0, true, { { 0, 2, "C", false }, { 2, 6, "Am", true } } },
        { "merge the last span", 2, 0.0, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.open();
        s.loadSong (10.0);
        installSpans (s);
        const auto before = s.engine.document();
        s.engine.seek (c.playhead);
        s.editor->select (c.row);
        (c.merge ? s.editor->mergeButton : s.editor->splitButton).onClick();

        if (c.after.empty())
        {
            EXPECT_EQ (s.engine.document(), before);
            EXPECT_FALSE (s.engine.canUndo());
            continue;
        }
        auto after = spansOf (s.engine.document());
        // The middle of the "Am" case lies exactly at 3.0; the rest compare as written.
        EXPECT_EQ (after, c.after);
        s.tick();
        EXPECT_EQ (s.editor->selectedRow, c.row) << "the selection stays on the edited span";
        s.engine.undo();
        EXPECT_EQ (s.engine.document(), before);
    }

    // A span of 50 ms cannot be split anywhere.
    Session s;
    s.open();
    s.loadSong (10.0);
    s.setChords ({ { 1.0, 1.05, "G" } });
    s.editor->select (0);
    s.engine.seek (1.025);
    s.editor->splitSelected();
    EXPECT_EQ (s.engine.document().chords.size(), 1);

    // Deleting the only span leaves an empty list.
    s.editor->deleteSelected();
    EXPECT_EQ (s.editor->table.getNumRows(), 0);
    EXPECT_TRUE (s.engine.document().chords.isEmpty());
}

// The chord column shows what the player plays: transposed, and as the shape
// under the capo; the edit field keeps the stored label.
TEST (EditorEditing, TableShowsTransposedAndCapoNamesButEditsTheStoredLabel)
{
    Session s;
    s.open();
    s.loadSong (10.0);
    installSpans (s);

    struct Case { int transpose, capo; };
    for (const auto& c : { Case { 0, 0 }, Case { 2, 0 }, Case { 2, 3 }, Case { -5, 2 } })
    {
        s.engine.setParameterValue ("transpose", (float) c.transpose);
        s.engine.setParameterValue ("capo", (float) c.capo);
        s.tick();
        for (int row = 0; row < 3; ++row)
        {
            const auto& label = s.engine.document().chords[row].label;
            const auto shown = Harmony::displayed (label, (float) c.transpose, (float) c.capo);
            EXPECT_TRUE (samePixels (cellPicture (*s.editor, row, 4), textPicture (shown, 16.0f)))
                << label << " shown as " << shown << " with transpose " << c.transpose << " capo " << c.capo;
        }
    }
    // D with transpose 2 is E; under capo 3 its shape is C#.
    EXPECT_EQ (Harmony::displayed ("D", 2.0f, 3.0f), "C#");

    s.editor->select (1);
    EXPECT_EQ (s.editor->chordField.getText(), "Am");
    s.editor->applyButton.onClick();
    s.tick();
    EXPECT_EQ (s.editor->documentCopy.chords[1].label, "Am") << "applying the untouched row does not transpose it";
}

// Right-click opens the two-item menu; its items edit or delete the row.
TEST (EditorEditing, ChordMenuEditsOrDeletes)
{
    for (int item : { 1, 2 })
    {
        SCOPED_TRACE (item);
        Session s;
        s.open();
        ASSERT_TRUE (s.showOnDesktop());
        s.loadSong (10.0);
        installSpans (s);
        s.editor->showLyrics (true);

        const auto before = juce::Desktop::getInstance().getNumComponents();
        s.editor->chordMenu (1);
        ASSERT_TRUE (Session::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == before + 1; }))
            << "the menu is showing";
        auto* menu = juce::Desktop::getInstance().getComponent (before);
        EXPECT_EQ (s.editor->selectedRow, 1);

        for (int i = 0; i < item; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The menu goes away and hands its choice over through the message loop.
        EXPECT_TRUE (Session::pumpUntil ([&]
        {
            return juce::Desktop::getInstance().getNumComponents() == before
                   && (item == 1 ? ! s.editor->lyricsMode : s.engine.document().chords.size() == 2);
        }));

        if (item == 1)
        {
            EXPECT_EQ (s.engine.document().chords.size(), 3);
            EXPECT_FALSE (s.editor->lyricsMode) << "editing switches back to the chord list";
            EXPECT_TRUE (s.editor->table.isVisible());
            EXPECT_EQ (s.editor->chordField.getHighlightedRegion(), juce::Range<int> (0, 2)) << "typing replaces the label";
        }
        else
        {
            ASSERT_EQ (s.engine.document().chords.size(), 2);
            EXPECT_EQ (s.engine.document().chords[1].label, "F");
        }
    }
}

// "试听和弦" sounds the selected span's chord through the engine's output.
TEST (EditorEditing, AuditionButtonSoundsTheSelectedChord)
{
    Session s;
    s.open();
    s.loadSong (10.0);
    installSpans (s);

    const auto loudness = [&s]
    {
        juce::AudioBuffer<float> block (2, 4800);
        block.clear();
        juce::MidiBuffer midi;
        s.engine.processBlock (block, midi);
        return block.getMagnitude (0, 0, block.getNumSamples());
    };

    EXPECT_EQ (loudness(), 0.0f);
    s.editor->select (1);
    s.tick();
    ASSERT_TRUE (s.editor->auditionButton.isEnabled());
    s.editor->auditionButton.onClick();
    EXPECT_GT (loudness(), 0.05f) << "Am sounds";
}
