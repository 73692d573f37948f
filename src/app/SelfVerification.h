#pragma once

#include "document/ChordDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ChordProcessor;
class ChordEditor;

// `vorla-chord --verify FOLDER`: an unattended run over a reference song
// that plays it, checks that the audio device, the playhead following, the
// practice loop and the display animation work, and leaves pictures and a
// short report in the folder. The application drives the two timed steps;
// the pieces here are what those steps do and judge.
namespace SelfVerification
{
    inline constexpr const char* referenceAudioName = "C-Am-F-G-reference.wav";
    inline constexpr const char* referenceAnalysisName = "recognition.xml";
    inline constexpr const char* reportName = "desktop-verification.txt";
    inline constexpr const char* previewPicture = "desktop-preview.png";
    inline constexpr const char* lyricsPicture = "lyrics-preview.png";
    inline constexpr const char* resizedPicture = "resized-preview.png";

    inline constexpr double playTime = 8.0;      // seconds into the song where playback starts
    inline constexpr double zoom = 8.0;          // the timeline's zoom during the run
    inline constexpr int stepIntervalMs = 1800;  // between the start and each of the two checks
    inline constexpr double loopStart = 8.0, loopEnd = 10.0, loopSeek = 9.6;

    // The reference analysis dressed as the demo song: its audio, a title and
    // artist, five lyric lines (four timed) and 22 untimed practice notes.
    ChordDocument demoDocument (ChordDocument analysis, const juce::File& audio);

    // Set-up in the folder: creates it, loads the reference audio (the result
    // says whether that worked), makes the demo analysis current when
    // "recognition.xml" is a usable analysis, zooms, seeks and starts playing.
    bool prepare (const juce::File& folder, ChordProcessor& engine, ChordEditor& editor);

    // What the first check reads, about one step after the start.
    struct PhaseOne
    {
        double position = 0;
        double viewStart = 0;
        int frames = 0;
        int callbacks = 0;
    };

    // Sound arrives, the playhead moved on from where playback started, the
    // view followed it, and the display drew frames at an animation's pace.
    bool phaseOnePassed (const PhaseOne& seen, double startedAt);
    // The practice loop kept the playhead inside its range, still playing: a
    // playhead that stopped inside it (at the song's end a device that does
    // not keep time got through it at once, say) shows no loop at work.
    bool phaseTwoPassed (double position, bool playing);

    // Report lines, each with its CR LF.
    juce::String phaseOneLine (const PhaseOne& seen);
    juce::String phaseTwoLine (double position, int frames);
    juce::String reportText (bool passed, const juce::String& phaseLines, int callbacks, int frames,
                             double slowestFrameMs);

    // The report as UTF-8 without a byte-order mark; false when it could not be written.
    bool writeReport (const juce::File& folder, const juce::String& text);

    // A PNG of the component and its children over its whole bounds, drawn
    // at `scale`; it replaces an older file of the same name.
    bool savePicture (juce::Component& component, const juce::File& file, float scale);

    // Clicks every direct child that is a text button reading "歌词编辑";
    // returns how many there were.
    int showLyricsPanel (juce::Component& editor);
}
