/*
 * Places the controls for the current window size and paints the background, captions and song
 * details around them. The rows down to the top of the timeline are fixed, those from its lower
 * edge to the lists shift by e, the timeline's share of the extra height, and those under the
 * lists are measured from the bottom. resized, practiceStrip and paint each compute e with the
 * same formula and repeat the same coordinates, so a change in one must be made in the others or
 * captions drift away from their controls.
 */
#include "editor/ChordEditor.h"
#include "editor/EditorText.h"

#include <VorlaVersion.h>

namespace
{
    juce::String clock (double seconds)
    {
        // Negative times are shown as zero.
        return ChordDocument::timeText (juce::jmax (0.0, seconds));
    }
}

// Extra height beyond the smallest window goes partly to the timeline and
// partly to the lists; the rest of the rows keep their places from the top
// or from the bottom.
void ChordEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // At H = 800, e is 0 and the lists are 800 - 442 - 195 = 163 high. At H = 1000, e is 110: the
    // timeline grows from 185 to 295 and the lists, now starting at 552, to 253. A height under
    // 800 makes e negative and shrinks both.
    const int e = (int) ((H - 800) * 0.55);
    // L sets the left column, a third of the width but at most 400. R is where the right column
    // starts and C its width, so that R + C ends at W - 28. T is the width of each of the two
    // fields sharing that column. For W = 1200: L = 400, R = 442, C = 730, T = 360.
    const int L = juce::jmin (W / 3, 400);
    const int R = L + 42;
    const int C = W - L - 70;
    const int T = (W - R - 38) / 2;

    dragButton.setBounds (W - 252, 55, 224, 24);
    importButton.setBounds (28, 91, 262, 28);
    analyseButton.setBounds (300, 91, 105, 28);
    previewButton.setBounds (415, 91, 108, 28);
    cancelButton.setBounds (533, 91, 86, 28);
    saveButton.setBounds (W - 371, 91, 95, 28);
    printButton.setBounds (W - 266, 91, 110, 28);
    settingsButton.setBounds (W - 147, 91, 119, 28);
    // Both buttons occupy the same rectangle, so showing them together would cover one with the
    // other.
    captureButton.setBounds (settingsButton.getBounds());
    detectBpmButton.setBounds (430, 122, 100, 24);
    bpmLabel.setBounds (540, 122, 240, 24);
    adoptBpmButton.setBounds (W - 148, 122, 120, 24);
    // The chord diagrams take the timeline's right end, growing with the
    // window's height so that a larger window gives larger diagrams.
    const int P = juce::jlimit (236, (int) (W * 0.36), (int) ((e + 185) * 1.2));
    // Ends at W - 40 - P, 12 pixels short of the diagrams. With W = 1200, P is 236 at H = 800,
    // because 185 * 1.2 = 222 falls under the lower limit, and 354 at H = 1000.
    timeline.setBounds (28, 154, W - 68 - P, e + 185);
    diagrams.setBounds (W - 28 - P, 154, P, e + 185);
    backButton.setBounds (28, e + 345, 65, 23);
    forwardButton.setBounds (101, e + 345, 65, 23);
    followToggle.setBounds (180, e + 344, 110, 25);
    loopToggle.setBounds (302, e + 344, 114, 25);
    zoomSlider.setBounds (W - 326, e + 345, 116, 22);
    scrollSlider.setBounds (W - 156, e + 345, 128, 22);
    chordsTabButton.setBounds (28, e + 376, 105, 26);
    lyricsTabButton.setBounds (143, e + 376, 105, 26);
    statusLabel.setBounds (260, e + 375, W - 288, 27);
    layOutPracticeRow (e + 409);
    // The lists start below the practice row.
    const int lists = e + 442;
    // Whatever the height, the lists end at H - 195, just above the captions that paint draws at H
    // - 187.
    library.setBounds (28, lists, L - 14, H - lists - 195);
    table.setBounds (R, lists, C, H - lists - 195);
    // The lyric controls lie over the table's area; showLyrics shows one set and hides the other.
    saveLyricsButton.setBounds (R, lists + 3, 100, 26);
    markLyricButton.setBounds (L + 152, lists + 3, 155, 26);
    importLyricsButton.setBounds (L + 317, lists + 3, 138, 26);
    titleEditor.setBounds (R, lists + 37, T, 26);
    artistEditor.setBounds (L + 42 + (W - R - 18) / 2, lists + 37, T, 26);
    // Starts 72 below the table's top to clear the two rows above it and is 72 shorter (267 -
    // 195), so both end at the same height.
    lyricsEditor.setBounds (R, lists + 72, C, H - lists - 267);
    startField.setBounds (28, H - 163, 82, 28);
    endField.setBounds (120, H - 163, 82, 28);
    // This field takes up the slack in the row: it ends at W - 632, 10 pixels before the buttons,
    // which are placed from the right edge.
    chordField.setBounds (212, H - 163, W - 844, 28);
    applyButton.setBounds (W - 622, H - 163, 94, 28);
    splitButton.setBounds (W - 518, H - 163, 56, 28);
    mergeButton.setBounds (W - 452, H - 163, 104, 28);
    deleteButton.setBounds (W - 338, H - 163, 88, 28);
    undoButton.setBounds (W - 240, H - 163, 70, 28);
    auditionButton.setBounds (W - 160, H - 163, 132, 28);
    bpmSlider.setBounds (28, H - 87, 128, 28);
    timingBox.setBounds (166, H - 87, 218, 28);
    gridBox.setBounds (394, H - 87, 162, 28);
    gridOffsetField.setBounds (566, H - 87, 142, 28);
    transposeSlider.setBounds (718, H - 87, 124, 28);
    midiButton.setBounds (W - 148, H - 87, 120, 28);
    keyLabel.setBounds (28, H - 48, 148, 24);
    keyBox.setBounds (178, H - 48, 172, 24);
    capoSlider.setBounds (402, H - 48, 105, 24);
    capoAdviceButton.setBounds (514, H - 48, 96, 24);
    previewPitchToggle.setBounds (618, H - 48, 128, 24);
    summaryLabel.setBounds (754, H - 48, W - 782, 24);

    timeline.dropWaveImage();
}

// The practice row fits the smallest window from the left; wider windows
// leave the room at its right end.
void ChordEditor::layOutPracticeRow (int y)
{
    // No position here depends on the width. The last control ends at 884 + 76 = 960, so a window
    // narrower than that cuts the row off.
    speedSlider.setBounds (28, y, 166, 24);
    halfSpeedButton.setBounds (202, y, 44, 24);
    threeQuarterSpeedButton.setBounds (248, y, 44, 24);
    fullSpeedButton.setBounds (294, y, 48, 24);
    trainerToggle.setBounds (352, y, 92, 24);
    trainerFromLabel.setBounds (448, y, 28, 24);
    trainerFromSlider.setBounds (478, y, 48, 24);
    trainerStepLabel.setBounds (532, y, 28, 24);
    trainerStepSlider.setBounds (562, y, 48, 24);
    trainerToLabel.setBounds (616, y, 28, 24);
    trainerToSlider.setBounds (646, y, 48, 24);
    metronomeToggle.setBounds (704, y, 76, 24);
    metronomeLevelLabel.setBounds (784, y, 28, 24);
    metronomeLevelSlider.setBounds (814, y, 60, 24);
    countInToggle.setBounds (884, y, 76, 24);
}

juce::Rectangle<int> ChordEditor::practiceStrip() const
{
    const int e = (int) ((getHeight() - 800) * 0.55);
    // Lies between the loop toggle, which ends at 302 + 114 = 416, and the zoom caption at W -
    // 375.
    return { 422, e + 345, 210, 22 };
}

void ChordEditor::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const int e = (int) ((H - 800) * 0.55);
    const auto left = juce::Justification::centredLeft;
    // The final true lets JUCE shorten text that does not fit with an ellipsis.
    auto text = [&g, left] (const juce::String& s, int x, int y, int w, int h)
    {
        g.drawText (s, juce::Rectangle<int> (x, y, w, h), left, true);
    };

    g.fillAll (paper);
    g.setColour (ink);
    g.setFont (juce::Font (32.0f, juce::Font::bold));
    text ("VORLA Chord", 28, 16, 500, 45);

    g.setColour (red);
    g.fillRect (28, 69, 40, 4);

    g.setColour (muted);
    g.setFont (juce::Font (12.0f));
    text ("LISTEN / UNDERSTAND / REBUILD", 82, 61, 540, 23);
    g.drawText (utf8 ("本地 CPU · 和声骨架 → 可编辑 MIDI"), juce::Rectangle<int> (W - 410, 27, 382, 24),
                juce::Justification::centredRight, true);
    g.drawHorizontalLine (80, 28.0f, (float) (W - 28));

    // Without a separator in the source, fromLastOccurrenceOf returns the whole string, so a bare
    // name is shown unchanged.
    const auto sourceName = documentCopy.source.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    text (sourceName + "  /  " + juce::String (documentCopy.duration, 1) + utf8 (" 秒"), 28, 122, 390, 23);

    // Read once into locals, so that the length test and the printed times use the same values. A
    // range of 0.05 s or less counts as none and shows the hint, the same limit as in loopClicked.
    const double practiceStart = engine.practiceStart, practiceEnd = engine.practiceEnd;
    const auto strip = practiceStrip();
    text (practiceEnd - practiceStart > 0.05 ? clock (practiceStart) + " - " + clock (practiceEnd)
                                             : utf8 ("拖动波形定位 / Shift拖动选段"),
          strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight());

    text (utf8 ("缩放"), W - 375, e + 345, 50, 22);
    text (utf8 ("平移"), W - 200, e + 345, 50, 22);

    // These captions belong to the fields that resized puts at H - 163, and the group at H - 112
    // to the controls at H - 87. Their x values are the same as there.
    text (utf8 ("开始 / 秒"), 28, H - 187, 82, 22);
    text (utf8 ("结束 / 秒"), 120, H - 187, 82, 22);
    text (utf8 ("原调和弦（编辑）"), 212, H - 187, 180, 22);

    text (utf8 ("导出 BPM"), 28, H - 112, 170, 20);
    text (utf8 ("时间方式"), 166, H - 112, 170, 20);
    text (utf8 ("吸附网格"), 394, H - 112, 170, 20);
    text (utf8 ("首拍位置 / 秒"), 566, H - 112, 170, 20);
    text (utf8 ("升降调 / 半音"), 718, H - 112, 170, 20);

    g.setFont (juce::Font (11.0f));
    text ("Capo", 360, H - 48, 40, 25);
   #if JUCE_MAC
    const juce::String platform ("INTEL / macOS 12+");
   #else
    const juce::String platform ("LINUX");
   #endif
    text (platform + " / " + VorlaVersion::text + "  |  NNLS chroma chord recognition - after Mauch & Dixon, approximate note "
                     "transcription by non-negative least squares (2010)",
          28, H - 22, W - 56, 19);
}
