#pragma once

#include "document/ChordShape.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChordEditor;

// Beside the timeline: the diagram of the chord under the playhead, large
// enough to read from a music stand, and a smaller one of the next different
// chord, so the hand can get ready. A chord clicked in the table or on the
// timeline takes the place of the current one until the playhead reaches
// another chord or playback starts. Names and shapes come from the engine,
// so they follow the transposition, the capo, simplify and the instrument.
class ChordDiagramPanel : public juce::Component
{
public:
    explicit ChordDiagramPanel (ChordEditor&);
    ~ChordDiagramPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Re-reads the playhead and the engine; repaints only when what is shown
    // changed. The editor calls it on each tick and display frame.
    void update();

    // Shows span `row` as the current chord (a click on it).
    void pin (int row);

    // Rows of the editor's document copy shown now, -1 for none.
    int currentRow() const { return shown.current; }
    int nextRow() const { return shown.next; }

    // What is drawn: the chord names and shapes as the engine gives them.
    juce::String currentName() const { return shown.currentName; }
    juce::String nextName() const { return shown.nextName; }
    const ChordShape& currentShape() const { return shown.currentShape; }
    const ChordShape& nextShape() const { return shown.nextShape; }

    // Where the two diagrams are drawn in the panel: the top-left corner and
    // the width given to ChordDiagram::draw (whole pixels), their height
    // from ChordDiagram::height.
    struct Place
    {
        juce::Point<int> origin;
        int width = 0;
    };
    struct Places
    {
        Place current, next;
    };
    // Where they go in an area of the panel for an instrument: side by side
    // or one above the other, whichever makes the current one larger.
    static Places arrange (juce::Rectangle<int> area, Instrument instrument);
    Places places() const;

    juce::ComboBox instrumentBox;
    juce::ToggleButton simplifyToggle;

private:
    struct Shown
    {
        int current = -1, next = -1;
        juce::String currentName, nextName, currentSounding, nextSounding;
        ChordShape currentShape, nextShape;
        int instrument = -1, capo = 0;
        bool currentChord = false, nextChord = false;   // the rows hold a chord, not "N"
    };

    int rowAt (double seconds) const;
    int nextAfter (int row, double seconds, const juce::String& name) const;
    juce::String sounding (const juce::String& label) const;
    juce::String nameOf (const juce::String& label) const;
    juce::Rectangle<int> body() const;
    void paintOne (juce::Graphics& g, const Place& place, const char* title, const juce::String& name,
                   const juce::String& soundingName, const ChordShape& shape, bool current, bool none) const;

    ChordEditor& editor;
    Shown shown;
    int pinned = -1, pinnedAt = -1;
    bool wasPlaying = false;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> instrumentAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> simplifyAttachment;
};
