/*
 * Builds the window and takes it apart again. The constructor makes the controls and the table,
 * starts the timer, fills the view from the engine through refresh, and only then attaches the
 * per-frame animate callback. The destructor cuts those links before the members are destroyed.
 */
#include "editor/ChordEditor.h"
#include "analysis/AudioFormats.h"

const juce::Colour ChordEditor::paper = EditorPalette::paper;
const juce::Colour ChordEditor::ink = EditorPalette::ink;
const juce::Colour ChordEditor::red = EditorPalette::red;
const juce::Colour ChordEditor::muted = EditorPalette::muted;
const juce::Colour ChordEditor::field = EditorPalette::field;

ChordEditor::ChordEditor (ChordProcessor& p)
    : juce::AudioProcessorEditor (p), engine (p)
{
    AudioFormats::registerAll (formatManager);
    setLookAndFeel (&look);

    setSize (1000, 800);
    // The application's window does the resizing; the editor only states its limits.
    setResizable (true, false);
    setResizeLimits (1000, 800, 2200, 1600);
    setOpaque (true);
    setWantsKeyboardFocus (true);

    createControls();
    fillKeyBox();
    setUpValueControls();
    createPracticeControls();
    setUpTable();
    thumbnail.addChangeListener (this);

    startTimerHz (15);
    refresh();
    applyLyrics();
    lyricsMode = false;
    table.setVisible (true);
    for (auto* c : std::initializer_list<juce::Component*> { &lyricsEditor, &titleEditor, &artistEditor,
                                                             &saveLyricsButton, &markLyricButton, &importLyricsButton })
        c->setVisible (false);
    // Runs one tick by hand, so the window need not wait about 67 ms for the first timed one.
    timerCallback();

    vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { animate(); });
}

ChordEditor::~ChordEditor()
{
    // Frame callbacks stop first, so animate cannot run on a half-dismantled editor.
    vblank.reset();
    applyLyrics();
    stopTimer();
    thumbnail.removeChangeListener (this);
    table.setModel (nullptr);
    // look is a member and is destroyed before the Component base, so the base must let go of it
    // here.
    setLookAndFeel (nullptr);
}
