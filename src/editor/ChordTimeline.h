#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ChordEditor;

// The strip under the header: waveform, time grid, practice range, chord
// blocks, lyric lane and playhead, all drawn from what the editor holds. The
// mouse seeks, scrubs, marks a practice range, drags chord borders, zooms and
// pans; every change goes to the engine or to the editor's view sliders.
class ChordTimeline : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    explicit ChordTimeline (ChordEditor&);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // Forgets the cached waveform picture; the next paint rebuilds it.
    void dropWaveImage();

    // The view's mapping between song time and horizontal pixels.
    double xOf (double seconds) const;
    double timeAt (double x) const;

    // Spacing of the time grid for a view length, and the decimals of its labels.
    struct Grid
    {
        double step;
        int decimals;
    };
    static Grid gridFor (double viewLength);

    // The song's beat grid as drawn in the view: every beat line, the bar
    // lines at the downbeats and the bar numbers (0 = none shown), thinned
    // out to every 2nd, 4th... bar where they would crowd. Empty without a grid.
    struct BeatMark
    {
        double time;
        bool bar;
        int number;
    };
    std::vector<BeatMark> beatMarks() const;

    // A dragged chord border within this many pixels of a beat lands on it.
    static constexpr double beatSnapPixels = 8.0;

    // The vertical bands, from the component's height.
    int waveHeight() const { return getHeight() - 129; }
    int chordTop() const { return getHeight() - 99; }
    static constexpr int chordHeight = 40;

    ChordEditor& editor;
    int dragBoundary = -1;
    bool boundaryMoved = false;
    bool scrubbing = false;
    bool selectingPractice = false;
    double pressTime = 0;
    double zoomAtPress = 1;
    double zoomAnchor = 0.5;
    bool middleZoom = false;

    // The waveform drawn three view lengths wide at the view's own scale, so
    // that the playhead, scrubbing and panning inside it cost one image draw.
    juce::Image waveImage;
    double cacheStart = 0, cacheSpan = 0, cacheViewLength = 0;
    int cacheWidth = 0, cacheHeight = 0;
    int waveImageBuilds = 0;

private:
    int spanAt (double seconds) const;
    bool inChordBand (int y) const;
    void press (const juce::MouseEvent&);

    bool waveImageFits (double start, double length, int width, int height) const;
    void buildWaveImage (double start, double length, int width, int height);

    void paintWaveform (juce::Graphics&);
    void paintGrid (juce::Graphics&);
    void paintBeats (juce::Graphics&);
    void paintPractice (juce::Graphics&);
    void paintChords (juce::Graphics&, double playhead);
    void paintLyrics (juce::Graphics&, double playhead);
    void paintPlayhead (juce::Graphics&, double playhead);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordTimeline)
};
