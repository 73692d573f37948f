#pragma once

#include "chart/ChordChart.h"
#include "document/ChordDocument.h"
#include "editor/ChordDiagramPanel.h"
#include "editor/ChordDragButton.h"
#include "editor/ChordLibrary.h"
#include "editor/ChordTimeline.h"
#include "editor/EditorLook.h"
#include "editor/LyricCue.h"
#include "engine/ChordProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

// The window content. It holds only a reference to the engine: every label,
// enabled state and the document copy it draws are re-derived from the engine
// fifteen times a second, and every change goes back through the engine.
//
// Its member functions are spread over files named for their job (layout and
// painting, refresh and enable rules, keyboard, controls, the timeline view,
// and the panels). The controls and the state flags are public because the
// timeline, the panels and the tests work with them by name.
class ChordEditor : public juce::AudioProcessorEditor,
                    public juce::Timer,
                    public juce::TableListBoxModel,
                    public juce::FileDragAndDropTarget,
                    public juce::ChangeListener
{
public:
    explicit ChordEditor (ChordProcessor&);
    ~ChordEditor() override;

    //==============================================================================
    // Component, timer and listener overrides.
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The chord table's model.
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void cellClicked (int row, int column, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

    // Files dropped on the window.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Re-reads the engine: document copy, fields, thumbnail, table, selection.
    void refresh();

    // The playhead in seconds of the source audio.
    double current() const;

    // Sets "光标跟随" without notifying its listeners.
    void followPlayback (bool on);

    // The view of the timeline and its per-frame update.
    double viewStart() const;
    double viewLength() const;
    void zoomTo (double zoom);
    void zoomAt (double zoom, double anchor);
    void animate();

    // Chord table and chord editing.
    void select (int row);
    void apply();
    void splitSelected();
    void mergeSelected();
    void deleteSelected();
    void editSelected();
    void chordMenu (int row);

    // Lyrics panel.
    void showLyrics (bool show);
    void applyLyrics();
    void flushLyrics();
    void prepareLyricCues();
    void markLyric();
    void importLyrics();
    void importLyricsFrom (const juce::File& file);
    void saveLyricsNow();

    // File actions.
    void import();
    void open (const juce::File& file);
    void saveProject();
    bool saveProjectTo (const juce::File& target);
    void exportMidi();
    void pdfMenu();
    void choosePdfFile();
    bool exportPdfTo (const juce::File& file);
    void printChart();
    // "图表附和弦图" in the PDF menu: the chart opens with a diagram of each
    // chord for the chosen instrument.
    ChordChart::Diagrams chartDiagrams() const;
    void toggleChartDiagrams();

    // Tempo and key.
    void adoptDetectedTempo();

    // "推荐变调夹" (EditorCapo.cpp): the three easiest capo frets for the
    // song's chords on the chosen fretted instrument, each with its reason;
    // choosing one puts the capo there as one undo step. An empty menu
    // when the song has no chord (the status line then says so).
    juce::PopupMenu capoMenu();
    void showCapoMenu();

    // The beat grid's corrections (EditorGrid.cpp). The menu a right-click on
    // the timeline at song time `time` opens, and each correction as one undo
    // step with its message on the status line.
    juce::PopupMenu gridMenu (double time);
    void showGridMenu (double time);
    void correctGrid (const std::function<bool (ChordDocument&)>& edit, const juce::String& done,
                      const juce::String& unchanged);
    void alignChordsToBeats();
    // A tap of the tempo key: at the playhead, moving on with the clock; the
    // taps become the grid once they stop for `tapSettleSeconds`.
    void tapTempo();
    void settleTaps();
    static constexpr double tapSettleSeconds = 2.0;

    // The status line as shown.
    juce::String statusText() const { return statusLabel.getText(); }

    static const juce::Colour paper, ink, red, muted, field;

    //==============================================================================
    ChordProcessor& engine;

    ChordDocument documentCopy;
    int selectedRow = -1;
    int animationFrames = 0;
    double slowestFrameMs = 0;

    EditorLook look;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 8 };
    juce::AudioThumbnail thumbnail { 64, formatManager, thumbnailCache };

    ChordTimeline timeline { *this };
    juce::TableListBox table;
    ChordLibrary library { *this };
    ChordDiagramPanel diagrams { *this };

    juce::TextButton importButton, analyseButton, previewButton, cancelButton, saveButton, midiButton,
                     applyButton, splitButton, mergeButton, undoButton, auditionButton, deleteButton,
                     settingsButton, printButton, backButton, forwardButton, chordsTabButton, lyricsTabButton,
                     saveLyricsButton, markLyricButton, importLyricsButton, detectBpmButton, adoptBpmButton,
                     capoAdviceButton;
    // Inside a host it takes the audio-settings button's place: a plug-in's
    // audio device is the host's.
    juce::TextButton captureButton;
    juce::Label bpmLabel;
    juce::ToggleButton followToggle, loopToggle;
    ChordDragButton dragButton { engine };
    juce::TextEditor chordField, startField, endField, gridOffsetField, lyricsEditor, titleEditor, artistEditor;
    juce::Slider bpmSlider, transposeSlider, zoomSlider, scrollSlider;
    juce::ComboBox timingBox, gridBox, keyBox;
    juce::Slider capoSlider;
    juce::ToggleButton previewPitchToggle;
    juce::Label keyLabel, summaryLabel, statusLabel;

    // Practice playback (EditorPractice.cpp): the speed in percent with its
    // presets, the speed trainer and its plan, the metronome and the count-in.
    juce::Slider speedSlider;
    juce::TextButton halfSpeedButton, threeQuarterSpeedButton, fullSpeedButton;
    juce::ToggleButton trainerToggle, metronomeToggle, countInToggle;
    juce::Slider trainerFromSlider, trainerStepSlider, trainerToSlider, metronomeLevelSlider;
    juce::Label trainerFromLabel, trainerStepLabel, trainerToLabel, metronomeLevelLabel;

    // Sets the practice speed in whole percent.
    void setSpeedPercent (int percent);
    // The speed `percent` moves to with one press of the slower or faster
    // key: the next multiple of 5 in that direction, within the engine's range.
    static int steppedSpeed (int percent, bool faster);
    // The speed as the window shows it, in whole percent.
    int speedPercent() const;

    int lastTranspose = 999;
    int lastCapo = -1;
    bool lastFollowPitch = false;
    bool lastSimplify = false;

    std::unique_ptr<juce::FileChooser> chooser;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bpmAttachment, transposeAttachment,
                                                                           capoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> trainerFromAttachment, trainerStepAttachment,
                                                                           trainerToAttachment, metronomeLevelAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> previewPitchAttachment, metronomeAttachment,
                                                                           countInAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> timingAttachment, gridAttachment;

    int seenRevision = -1;
    juce::String thumbnailPath;
    bool lyricsMode = false;
    bool lyricsDirty = false;
    bool settingLyrics = false;
    bool timelineBusy = false;
    bool lyricsUnsaved = false;
    bool metaDirty = false;
    double savedBadgeUntil = 0;
    double lastLyricEdit = 0;
    double lastAnimate = 0;
    double lastPlayhead = -1;
    int playingRow = -1;
    std::vector<LyricCue> lyricCues;

    std::unique_ptr<juce::VBlankAttachment> vblank;

    // The taps of the tempo key under way: song seconds of each tap, counted
    // on from where the first one fell by `tapClock` (milliseconds; tests
    // step it by hand), so that taps over a paused song work too.
    std::vector<double> taps;
    double firstTapClock = 0, lastTapClock = 0, firstTapSong = 0;
    std::function<double()> tapClock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // What the key labels were last computed from; the estimate is not free.
    juce::String shownKeyFor;

private:
    // Construction steps (EditorControls.cpp).
    void createControls();
    void setUpValueControls();
    void setUpTable();
    void fillKeyBox();
    void createPracticeControls();
    void layOutPracticeRow (int y);

    // Timer steps (EditorRefresh.cpp).
    bool idle() const;
    bool hasAudio() const;
    void updateEnabledStates();
    void updateStatusLine();
    void updatePracticeControls();
    juce::String practiceStatus() const;

    // Key and tempo displays (EditorTempo.cpp).
    void showKey();
    void showKeySummary();
    void checkParameterChange();

    void chooseFileToSave (const char* title, const char* name, const char* extension,
                           std::function<void (ChordEditor&, const juce::File&)> save);

    // Buttons and toggles whose action is the editor's own.
    void togglePreview();
    void seekTo (double seconds);
    void seekBy (double seconds);
    void auditionSelected();
    void loopClicked();
    void gridOffsetEdited();
    bool practiceKey (const juce::KeyPress&);
    void keyChosen();

    // The practice-range strip under the timeline, repainted each tick.
    juce::Rectangle<int> practiceStrip() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordEditor)
};
