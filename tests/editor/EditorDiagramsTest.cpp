#include "EditorFixture.h"
#include "../document/ExternalReader.h"
#include "chart/ChordDiagram.h"
#include "document/CapoAdvice.h"
#include "editor/GraphicsCanvas.h"

using namespace EditorTest;

namespace
{
    // The diagram as ChordDiagram draws it on white, `width` pixels wide.
    juce::Image reference (const juce::String& chord, Instrument instrument, int width)
    {
        const int height = (int) std::ceil (ChordDiagram::height (instrument, width));
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        GraphicsCanvas canvas (g, image.getBounds().toFloat());
        ChordDiagram::draw (ChordShapes::shape (chord, instrument), chord, canvas, 0, 0, width);
        return image;
    }

    // What the panel shows where its current (or next) diagram goes.
    juce::Image shown (ChordEditor& e, bool current, Instrument instrument)
    {
        const auto places = e.diagrams.places();
        const auto& place = current ? places.current : places.next;
        const int height = (int) std::ceil (ChordDiagram::height (instrument, place.width));
        return e.diagrams.createComponentSnapshot ({ place.origin.x, place.origin.y, place.width, height }, true, 1.0f);
    }

    // Pixels whose colour differs noticeably.
    int differing (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight() + 1;
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                        + std::abs (p.getBlue() - q.getBlue()) > 24)
                    ++count;
            }
        return count;
    }

    // The panel draws `chord` as its current or next diagram, and not `other`.
    void expectDiagram (ChordEditor& e, bool current, const char* chord, const char* other, Instrument instrument)
    {
        SCOPED_TRACE (juce::String (current ? "current " : "next ") + chord);
        const int width = (current ? e.diagrams.places().current : e.diagrams.places().next).width;
        ASSERT_GT (width, 40);
        const auto picture = shown (e, current, instrument);
        // The diagram's places are worked out from its corner, so the same
        // drawing at another corner may round an edge pixel otherwise: a few
        // pixels in a thousand. Another chord differs in far more.
        const int area = picture.getWidth() * picture.getHeight();
        EXPECT_LE (differing (picture, reference (chord, instrument, width)), area / 500);
        EXPECT_GT (differing (picture, reference (other, instrument, width)), area / 100);
    }

    // Seeks and waits until the editor's ticks have brought the panel there.
    bool seekAndWait (Session& s, double seconds, int row)
    {
        s.engine.seek (seconds);
        return Session::pumpUntil ([&]
        {
            s.tick();
            return s.editor->diagrams.currentRow() == row;
        });
    }

    // The capo menu opened by its button and its `item`-th choice taken with
    // the arrow keys and Return, as a user would.
    bool chooseCapo (Session& s, int item)
    {
        const auto windows = juce::Desktop::getInstance().getNumComponents();
        s.editor->capoAdviceButton.triggerClick();
        if (! Session::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == windows + 1; }))
            return false;
        auto* menu = juce::Desktop::getInstance().getComponent (windows);
        for (int i = 0; i <= item; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        const auto revision = s.engine.revision.load();
        return Session::pumpUntil ([&]
        {
            return juce::Desktop::getInstance().getNumComponents() == windows && s.engine.revision.load() != revision;
        });
    }

    // The table's chord cell as drawn, and the text it should show drawn the same way.
    juce::Image cellPicture (ChordEditor& e, int row)
    {
        juce::Image image (juce::Image::ARGB, 108, 27, true);
        juce::Graphics g (image);
        e.paintCell (g, row, 4, 108, 27, false);
        return image;
    }

    juce::Image textPicture (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 108, 27, true);
        juce::Graphics g (image);
        g.setColour (ChordEditor::ink);
        g.setFont (juce::Font (16.0f));
        g.drawText (text, juce::Rectangle<int> (8, 0, 92, 27), juce::Justification::centredLeft, true);
        return image;
    }
}

// C twice, G, a pause and Am: the current chord is the one under the
// playhead and the next is the next different one, skipping the pause.
TEST (EditorDiagrams, PanelFollowsThePlayhead)
{
    Session s;
    s.open();
    s.loadSong (20.0);
    s.setChords ({ { 0, 4, "C" }, { 4, 6, "C" }, { 6, 10, "G" }, { 10, 12, "N" }, { 12, 16, "Am" } });

    struct Case { double at; int current, next; const char* currentName; const char* nextName; };
    const Case cases[] = {
        { 1.0, 0, 2, "C", "G" },
        { 5.0, 1, 2, "C", "G" },
        { 7.0, 2, 4, "G", "Am" },
        { 11.0, 3, 4, "N", "Am" },
        { 13.0, 4, -1, "Am", "" },
        { 17.0, -1, -1, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at);
        ASSERT_TRUE (seekAndWait (s, c.at, c.current));
        EXPECT_EQ (s.editor->diagrams.nextRow(), c.next);
        EXPECT_EQ (s.editor->diagrams.currentName(), juce::String (c.currentName));
        EXPECT_EQ (s.editor->diagrams.nextName(), juce::String (c.nextName));
    }

    ASSERT_TRUE (seekAndWait (s, 1.0, 0));
    expectDiagram (*s.editor, true, "C", "G", Instrument::guitar);
    expectDiagram (*s.editor, false, "G", "C", Instrument::guitar);
    ASSERT_TRUE (seekAndWait (s, 7.0, 2));
    expectDiagram (*s.editor, true, "G", "C", Instrument::guitar);
    expectDiagram (*s.editor, false, "Am", "G", Instrument::guitar);
}

// A clicked row is shown until the playhead reaches another chord.
TEST (EditorDiagrams, ClickingARowShowsItsDiagram)
{
    Session s;
    s.open();
    s.loadSong (20.0);
    s.setChords ({ { 0, 4, "C" }, { 4, 8, "G" }, { 8, 12, "Am" }, { 12, 16, "F" } });
    ASSERT_TRUE (seekAndWait (s, 1.0, 0));

    s.editor->cellClicked (2, 4, mouse (s.editor->table, { 10, 10 }, { 10, 10 }));
    s.tick();
    EXPECT_EQ (s.editor->diagrams.currentRow(), 2);
    EXPECT_EQ (s.editor->diagrams.currentName(), "Am");
    EXPECT_EQ (s.editor->diagrams.nextRow(), 3);
    expectDiagram (*s.editor, true, "Am", "C", Instrument::guitar);

    // Moving within the same chord keeps the clicked one; another chord takes over.
    ASSERT_TRUE (seekAndWait (s, 2.0, 2));
    ASSERT_TRUE (seekAndWait (s, 5.0, 1));
    EXPECT_EQ (s.editor->diagrams.currentName(), "G");

    // A click on the F block of the timeline.
    auto& timeline = s.editor->timeline;
    const juce::Point<float> onF ((float) timeline.xOf (14.0), (float) timeline.chordTop() + 20.0f);
    timeline.mouseDown (mouse (timeline, onF, onF));
    timeline.mouseUp (mouse (timeline, onF, onF));
    s.tick();
    EXPECT_EQ (s.editor->diagrams.currentRow(), 3);
    EXPECT_EQ (s.editor->diagrams.currentName(), "F");
    expectDiagram (*s.editor, true, "F", "G", Instrument::guitar);

    // Starting playback hands the panel back to the playhead.
    s.engine.preview (false);
    ASSERT_TRUE (seekAndWait (s, 1.0, 0));
    s.editor->cellClicked (2, 4, mouse (s.editor->table, { 10, 10 }, { 10, 10 }));
    s.tick();
    ASSERT_EQ (s.editor->diagrams.currentRow(), 2);
    s.engine.preview (true);
    ASSERT_TRUE (s.engine.previewing.load());
    ASSERT_TRUE (Session::pumpUntil ([&] { s.tick(); return s.editor->diagrams.currentRow() != 2; }));
    EXPECT_EQ (s.editor->diagrams.currentRow(), 0);
    s.engine.preview (false);
}

// The choice of instrument is the engine's parameter and redraws the diagrams.
TEST (EditorDiagrams, InstrumentChoiceSwitchesTheDiagram)
{
    Session s;
    s.open();
    s.loadSong (10.0);
    s.setChords ({ { 0, 5, "C" }, { 5, 10, "G" } });
    ASSERT_TRUE (seekAndWait (s, 1.0, 0));
    expectDiagram (*s.editor, true, "C", "G", Instrument::guitar);
    EXPECT_TRUE (s.editor->capoAdviceButton.isEnabled());

    const std::pair<int, Instrument> choices[] = { { 2, Instrument::ukulele }, { 3, Instrument::piano },
                                                   { 1, Instrument::guitar } };
    for (const auto& [id, instrument] : choices)
    {
        SCOPED_TRACE (id);
        s.editor->diagrams.instrumentBox.setSelectedId (id, juce::sendNotificationSync);
        s.tick();
        EXPECT_EQ (s.engine.instrument(), instrument);
        EXPECT_EQ (s.editor->diagrams.currentShape(), ChordShapes::shape ("C", instrument));
        expectDiagram (*s.editor, true, "C", "G", instrument);
        // A capo is for fretted strings.
        EXPECT_EQ (s.editor->capoAdviceButton.isEnabled(), instrument != Instrument::piano);
    }
}

// The button's menu offers the three easiest frets; the one chosen is put on
// as one undo step and the table shows the shapes played with it.
TEST (EditorDiagrams, CapoSuggestionAppliesTheChosenCapoAndUndoTakesItBack)
{
    Session s;
    s.open();
    ASSERT_TRUE (s.showOnDesktop());
    s.loadSong (16.0);
    // E flat major: barre chords everywhere without a capo.
    s.setChords ({ { 0, 4, "Eb" }, { 4, 8, "Bb" }, { 8, 12, "Cm" }, { 12, 16, "Ab" } });
    const auto before = s.engine.document();

    const auto ranked = CapoAdvice::rank (s.engine.exportDocument(), 0, Instrument::guitar);
    ASSERT_GE (ranked.size(), 3u);
    const auto menu = s.editor->capoMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    int shown = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        if (item.isSectionHeader)
            continue;
        ASSERT_LT (shown, 3);
        EXPECT_TRUE (item.text.contains (ranked[(size_t) shown].reason)) << item.text;
        ++shown;
    }
    EXPECT_EQ (shown, 3);

    const int second = ranked[1].capo;
    ASSERT_TRUE (chooseCapo (s, 1));
    s.tick();
    EXPECT_EQ ((int) s.engine.parameterValue ("capo"), second);
    EXPECT_EQ (differing (cellPicture (*s.editor, 0), textPicture (s.engine.displayedChord ("Eb"))), 0);
    EXPECT_EQ (s.engine.document().chords.getReference (0).label, "Eb");

    s.editor->undoButton.triggerClick();
    ASSERT_TRUE (Session::pumpUntil ([&] { s.tick(); return (int) s.engine.parameterValue ("capo") == 0; }));
    EXPECT_EQ (differing (cellPicture (*s.editor, 0), textPicture ("Eb")), 0);
    EXPECT_TRUE (s.engine.document() == before);
}

TEST (EditorDiagrams, CapoSuggestionWithoutChordsSaysSo)
{
    Session s;
    s.open();
    s.loadSong (5.0);
    const auto capo = s.engine.parameterValue ("capo");
    s.editor->capoAdviceButton.triggerClick();
    EXPECT_TRUE (Session::pumpUntil ([&] { s.tick(); return s.editor->statusText().contains (utf8 ("没有和弦")); }))
        << s.editor->statusText();
    EXPECT_EQ (s.engine.parameterValue ("capo"), capo);
}

// Simplify changes what the table, the timeline and the diagrams name, never
// the document; the edit field keeps the full chord to edit.
TEST (EditorDiagrams, SimplifyShowsSimpleNamesAndBack)
{
    Session s;
    s.open();
    s.loadSong (16.0);
    s.setChords ({ { 0, 4, "Cmaj7" }, { 4, 8, "Am7" }, { 8, 12, "G/B" }, { 12, 16, "Dsus4" } });
    const auto before = s.engine.document();
    ASSERT_TRUE (seekAndWait (s, 1.0, 0));
    const auto timelineFull = s.editor->timeline.createComponentSnapshot (s.editor->timeline.getLocalBounds());

    const char* full[] = { "Cmaj7", "Am7", "G/B", "Dsus4" };
    const char* simple[] = { "C", "Am", "G", "D" };
    auto& toggle = s.editor->diagrams.simplifyToggle;
    for (bool on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        toggle.setToggleState (on, juce::sendNotificationSync);
        s.tick();
        EXPECT_EQ (s.engine.parameterValue ("simplify") > 0.5f, on);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ (differing (cellPicture (*s.editor, row), textPicture (on ? simple[row] : full[row])), 0) << row;
        EXPECT_EQ (s.editor->diagrams.currentName(), on ? "C" : "Cmaj7");
        EXPECT_EQ (s.editor->diagrams.nextName(), on ? "Am" : "Am7");

        s.editor->select (0);
        EXPECT_EQ (s.editor->chordField.getText(), "Cmaj7");
        EXPECT_TRUE (s.engine.document() == before);
    }
    EXPECT_EQ (differing (s.editor->timeline.createComponentSnapshot (s.editor->timeline.getLocalBounds()), timelineFull), 0);

    // The timeline with simplify on draws what it draws for the simple chords themselves.
    toggle.setToggleState (true, juce::sendNotificationSync);
    s.tick();
    const auto timelineSimple = s.editor->timeline.createComponentSnapshot (s.editor->timeline.getLocalBounds());
    EXPECT_GT (differing (timelineSimple, timelineFull), 20);
    toggle.setToggleState (false, juce::sendNotificationSync);
    s.setChords ({ { 0, 4, "C" }, { 4, 8, "Am" }, { 8, 12, "G" }, { 12, 16, "D" } });
    s.editor->select (0);
    EXPECT_EQ (differing (s.editor->timeline.createComponentSnapshot (s.editor->timeline.getLocalBounds()), timelineSimple), 0);
}

// The PDF takes the chords as the window shows them, simplified or not, and
// opens with their diagrams when "图表附和弦图" is ticked; the analysis stays whole.
TEST (EditorDiagrams, PdfFollowsSimplifyAndTheDiagramsChoice)
{
    Session s;
    s.open();
    s.loadSong (8.0);
    s.setChords ({ { 0, 4, "Cmaj7" }, { 4, 8, "G7" } });
    const auto before = s.engine.document();

    const auto pdfText = [&s] (const char* name)
    {
        const auto pdf = s.temp.folder.getChildFile (name);
        EXPECT_TRUE (s.editor->exportPdfTo (pdf)) << s.engine.message();
        const auto text = runReader ({ "pdftotext", "-enc", "UTF-8", pdf.getFullPathName(), "-" });
        EXPECT_EQ (text.exitCode, 0) << text.output;
        return text.output;
    };
    const auto count = [] (const juce::String& text, const char* word)
    {
        int n = 0;
        for (int at = text.indexOf (word); at >= 0; at = text.indexOf (at + 1, word))
            ++n;
        return n;
    };

    const auto full = pdfText ("full.pdf");
    EXPECT_GT (count (full, "Cmaj7"), 0) << full;

    s.editor->diagrams.simplifyToggle.setToggleState (true, juce::sendNotificationSync);
    s.tick();
    const auto simple = pdfText ("simple.pdf");
    EXPECT_EQ (count (simple, "Cmaj7"), 0) << simple;
    EXPECT_GT (count (simple, "G7"), 0) << simple;

    ASSERT_FALSE (s.editor->chartDiagrams().on);
    s.editor->toggleChartDiagrams();
    EXPECT_TRUE (s.editor->chartDiagrams().on);
    EXPECT_EQ (s.editor->chartDiagrams().instrument, Instrument::guitar);
    const auto withDiagrams = pdfText ("diagrams.pdf");
    // Each chord is named once more, over its diagram.
    EXPECT_EQ (count (withDiagrams, "G7"), count (simple, "G7") + 1) << withDiagrams;
    s.editor->toggleChartDiagrams();
    EXPECT_FALSE (s.editor->chartDiagrams().on);

    EXPECT_TRUE (s.engine.document() == before);
}
