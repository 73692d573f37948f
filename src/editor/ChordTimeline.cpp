/*
 * Draws the song as a scrolling strip of waveform, beat grid, practice range, chords and lyrics,
 * and turns mouse gestures on it into edits, seeks, pans and zooms. Painting reads the editor's
 * document copy and view, with xOf and timeAt converting between seconds and pixels. A press picks
 * one gesture and records it in the state flags, mouseDrag carries on whichever one is set, and
 * mouseUp clears them. Edits go to the engine, and a refresh then brings them back into the
 * document copy. The waveform comes from a cached image wider than the view, so playback frames
 * need not redraw it.
 */
#include "editor/ChordTimeline.h"
#include "document/BeatGrid.h"
#include "editor/ChordEditor.h"
#include "editor/EditorText.h"

#include <cmath>

namespace
{
    // A press this close to a chord border, in pixels, grabs the border.
    constexpr double borderGrab = 6.0;
    // Pixels of vertical middle-button travel that change the zoom by a factor of e.
    constexpr double middleZoomPixels = 160.0;
    // The share of the whole scroll range, which runs from 0 to 1, that one drag event beyond an
    // edge moves the view.
    constexpr double edgePanStep = 0.02;
    constexpr double wheelPanStep = 0.15;
    // In seconds: a practice range no longer than this is not drawn, which covers the empty range
    // a Shift press starts with.
    constexpr double shortestPractice = 0.05;
    // The closest lines of the beat grid, and bar numbers, in pixels.
    constexpr double beatGap = 6.0;
    constexpr double numberGap = 30.0;

    // The smallest of 1, 2, 4, 8... steps of `spacing` pixels that keeps `gap`.
    int thinning (double spacing, double gap)
    {
        int step = 1;
        while (spacing * step < gap && step < (1 << 20))
            step *= 2;
        return step;
    }
}

ChordTimeline::ChordTimeline (ChordEditor& e) : editor (e)
{
    // An opaque component must cover all of its area itself, which the fillAll at the start of
    // paint does.
    setOpaque (true);
    setTooltip (utf8 ("滚轮缩放；按住中键上下拖动缩放；Shift+滚轮平移；双击和弦编辑，右键可删除；"
                   "右键波形校正节拍；拖动和弦边界会吸附到拍，按住 Alt 自由拖动；T 键敲击速度；灰色歌词为未定时排版。"));
}

void ChordTimeline::dropWaveImage()
{
    // An invalid image never passes waveImageFits, so the next paint with audio builds a new one.
    // This is needed when the audio changes, since the fit test looks at position, scale and size
    // but not at the content.
    waveImage = {};
}

double ChordTimeline::xOf (double seconds) const
{
    return (seconds - editor.viewStart()) / editor.viewLength() * getWidth();
}

// The inverse of xOf. The width is taken as at least 1, so a component without a size does not
// divide by zero.
double ChordTimeline::timeAt (double x) const
{
    return editor.viewStart() + x / juce::jmax (1, getWidth()) * editor.viewLength();
}

// Spans include their start and exclude their end, so a time exactly on a shared border belongs to
// the later chord. A time in a gap gives -1.
int ChordTimeline::spanAt (double seconds) const
{
    const auto& chords = editor.documentCopy.chords;
    for (int i = 0; i < chords.size(); ++i)
        if (chords.getReference (i).start <= seconds && seconds < chords.getReference (i).end)
            return i;
    return -1;
}

bool ChordTimeline::inChordBand (int y) const
{
    return y >= chordTop() && y < chordTop() + chordHeight;
}

//==============================================================================
void ChordTimeline::paint (juce::Graphics& g)
{
    g.fillAll (ChordEditor::field);
    // Read once per frame, so the chord outline, the current lyric and the playhead line all agree
    // on the same moment.
    const double playhead = editor.current();

    // The waveform has to come first: its opaque image would wipe out any line drawn under it. The
    // playhead comes last to stay visible over everything.
    paintWaveform (g);
    paintGrid (g);
    paintBeats (g);
    paintPractice (g);
    paintChords (g, playhead);

    g.setColour (ChordEditor::ink.withAlpha (0.13f));
    g.fillRect (0, getHeight() - 56, getWidth(), 1);

    paintLyrics (g, playhead);
    paintPlayhead (g, playhead);
}

// The image can be reused while the scale and the size are unchanged and the view lies wholly
// inside the cached stretch. Scrolling within that stretch costs only a shifted copy; a zoom or a
// resize forces a rebuild.
bool ChordTimeline::waveImageFits (double start, double length, int width, int height) const
{
    return waveImage.isValid() && cacheWidth == width && cacheHeight == height
           && std::abs (cacheViewLength - length) <= 0.000001
           && cacheStart <= start && start + length <= cacheStart + cacheSpan;
}

void ChordTimeline::buildWaveImage (double start, double length, int width, int height)
{
    ++waveImageBuilds;
    // The cached stretch is three views long and starts one view before the multiple of the view
    // length at or below the start. A 10 s view from 25 s gives 20 - 10 = 10, so 10 to 40 s is
    // cached, and the view can start anywhere from 10 to 30 s without a rebuild. Near the
    // beginning it is held at 0.
    cacheStart = juce::jmax (0.0, std::floor (start / length) * length - length);
    cacheSpan = 3.0 * length;
    cacheViewLength = length;
    cacheWidth = width;
    cacheHeight = height;

    // Nothing is drawn between the field colour and the waveform, so the
    // picture is made opaque on that colour: drawing it is then a plain copy
    // instead of a blend, which matters at the largest window size.
    const int columns = 3 * width;
    waveImage = juce::Image (juce::Image::RGB, columns, height, false);
    waveImage.clear (waveImage.getBounds(), ChordEditor::field);

    auto& thumbnail = editor.thumbnail;
    const double total = thumbnail.getTotalLength();
    const int channels = thumbnail.getNumChannels() >= 2 ? 2 : 1;
    // Seconds per image column: three view lengths over three widths, hence exactly the view's own
    // scale.
    const double step = cacheSpan / columns;
    // The blend is worked out once here because setPixelColour overwrites a pixel and does not mix
    // it with what is there.
    const auto colour = ChordEditor::field.overlaidWith (ChordEditor::muted.withAlpha (0.7f));

    juce::Image::BitmapData pixels (waveImage, juce::Image::BitmapData::writeOnly);
    for (int c = 0; c < channels; ++c)
    {
        // Each channel gets an equal lane. For a height of 200 and two channels the centres are at
        // 50 and 150, and a full-scale sample reaches 43 pixels from its centre, which leaves a
        // gap between the lanes.
        const double centre = (c + 0.5) * height / channels;
        const double scale = 0.43 * height / channels;
        for (int x = 0; x < columns; ++x)
        {
            const double a = cacheStart + x * step;
            // Columns past the end of the audio keep the field colour.
            if (a >= total)
                break;

            float low = 0, high = 0;
            thumbnail.getApproximateMinMax (a, a + step, c, low, high);
            const int top = juce::jlimit (0, height - 1, (int) std::floor (centre - high * scale));
            // Low samples are negative, so subtracting them moves the bottom edge down. Silence
            // can give the same top and bottom; the check below then keeps a one-pixel line.
            int bottom = juce::jmin (height, (int) std::ceil (centre - low * scale));
            if (bottom <= top)
                bottom = top + 1;
            for (int y = top; y < bottom; ++y)
                pixels.setPixelColour (x, y, colour);
        }
    }
}

void ChordTimeline::paintWaveform (juce::Graphics& g)
{
    const int width = getWidth(), height = waveHeight();
    if (width <= 0 || height <= 0)
        return;

    const juce::Rectangle<int> area (0, 8, width, height);
    if (editor.thumbnail.getTotalLength() <= 0.0)
    {
        g.setColour (ChordEditor::muted);
        g.setFont (juce::Font (14.0f));
        g.drawText (utf8 ("拖入音频，分析后可校对和弦与歌词"), area, juce::Justification::centred, true);
        return;
    }

    const double start = editor.viewStart(), length = editor.viewLength();
    if (! waveImageFits (start, length, width, height))
        buildWaveImage (start, length, width, height);

    // The image is at the view's own scale, so only a whole-pixel shift is
    // needed; an unscaled draw is a plain copy.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    // The image starts at cacheStart, usually left of the view, so x is usually negative and the
    // clip region cuts off the rest.
    g.drawImageAt (waveImage, juce::roundToInt (xOf (cacheStart)), 8);
}

void ChordTimeline::paintGrid (juce::Graphics& g)
{
    const double start = editor.viewStart(), length = editor.viewLength(), end = start + length;
    const auto [step, decimals] = gridFor (length);
    const float height = (float) getHeight();
    g.setFont (juce::Font (11.0f));

    // Counting in steps instead of adding them keeps 0.1 + 0.1 + ... exact enough to reach the end.
    const double tolerance = step * 1e-9;
    // The small allowances at both ends keep a line that falls exactly on a view edge from being
    // lost to rounding.
    for (double k = std::ceil (start / step - 1e-9); k * step <= end + tolerance; k += 1.0)
    {
        const double time = k * step + 0.0; // adding zero turns a -0 start into 0, labelled "0.0"
        const float x = (float) xOf (time);
        g.setColour (ChordEditor::ink.withAlpha (0.08f));
        g.fillRect (x, 0.0f, 1.0f, height);
        g.setColour (ChordEditor::muted);
        g.drawText (juce::String (time, decimals), juce::Rectangle<float> (x + 3.0f, height - 119.0f, 76.0f, 18.0f),
                    juce::Justification::centredLeft, false);
    }
}

// Picks the beat and bar lines in view, thinned to the zoom. At 120 beats a minute in four, with
// 100 s on 1000 pixels, a beat is 5 pixels wide, under the gap of 6, so plain beats are dropped.
// Bars are 20 pixels apart and all stay, but numbers need 30, so only bars 1, 3, 5 and so on are
// numbered.
std::vector<ChordTimeline::BeatMark> ChordTimeline::beatMarks() const
{
    const auto& doc = editor.documentCopy;
    if (! BeatGrid::present (doc) || getWidth() <= 0)
        return {};

    const auto& grid = doc.tempo;
    const double start = editor.viewStart(), end = start + editor.viewLength();
    const double pixelsPerBeat = getWidth() / editor.viewLength() * 60.0 / juce::jmax (1.0, BeatGrid::tempo (grid));
    const int meter = BeatGrid::beatsPerBar (grid);

    // Beats only where they stand apart; with bars, every beat that is not a
    // downbeat goes first, then every other bar line, and so on.
    const bool beats = pixelsPerBeat >= beatGap;
    const int beatStep = meter > 0 ? 1 : thinning (pixelsPerBeat, beatGap);
    const int barStep = meter > 0 ? thinning (pixelsPerBeat * meter, beatGap) : 0;
    // Both steps are powers of two, so the larger is a multiple of barStep and a number can fall
    // only on a bar line that is drawn.
    const int numberStep = meter > 0 ? juce::jmax (barStep, thinning (pixelsPerBeat * meter, numberGap)) : 0;

    std::vector<BeatMark> marks;
    int bar = 0;
    for (int k = 0; k < grid.size(); ++k)
    {
        const auto& point = grid.getReference (k);
        const bool downbeat = point.barBeat == 1;
        // Counted before the range check below, so bars left of the view still count and a number
        // does not change while scrolling.
        if (downbeat)
            ++bar;
        if (point.time < start || point.time > end)
            continue;

        // A downbeat thinned out here is not drawn as a plain beat either. Without bars barStep is
        // 0, so every point goes to the second branch and is thinned by its index.
        if (downbeat && barStep > 0 && (bar - 1) % barStep == 0)
            marks.push_back ({ point.time, true, (bar - 1) % numberStep == 0 ? bar : 0 });
        else if (meter > 0 ? beats && ! downbeat : k % beatStep == 0)
            marks.push_back ({ point.time, false, 0 });
    }
    return marks;
}

void ChordTimeline::paintBeats (juce::Graphics& g)
{
    // Over the waveform down to the chord band, which keeps its blocks and
    // the gaps between them as they are: snapped borders show the beats there.
    // Whole pixels and plain rectangles: a long song's bars are hundreds of
    // lines in every frame of playback.
    const int bottom = chordTop();
    const auto beatColour = ChordEditor::ink.withAlpha (0.25f);
    const auto barColour = ChordEditor::ink.withAlpha (0.6f);
    g.setFont (juce::Font (11.0f, juce::Font::bold));

    for (const auto& mark : beatMarks())
    {
        const int x = juce::roundToInt (xOf (mark.time));
        if (! mark.bar)
        {
            g.setColour (beatColour);
            g.fillRect (x, 8, 1, bottom - 8);
            continue;
        }

        g.setColour (barColour);
        g.fillRect (x, 0, 2, bottom);
        // The downbeat's red flag at the top of its line.
        g.setColour (ChordEditor::red);
        g.fillRect (x + 2, 0, 5, 5);
        if (mark.number > 0)
        {
            g.setColour (ChordEditor::ink);
            g.drawSingleLineText (juce::String (mark.number), x + 9, 9);
        }
    }
}

// Chooses a round line spacing for the view length in seconds. For 20 s, an eighth is 2.5, so the
// base is 1; 20 / 1 is above 16, so the step is 5. For 100 s the base is 10 and the ratio 10,
// which gives a step of 20. Views under 8 s get a second decimal, as their steps can be smaller
// than 0.1. The floor of 0.001 keeps the logarithm defined for a zero length.
ChordTimeline::Grid ChordTimeline::gridFor (double length)
{
    const double base = std::pow (10.0, std::floor (std::log10 (juce::jmax (0.125 * length, 0.001))));
    double step = base;
    if (length / base > 16.0)
        step = 5.0 * base;
    else if (length / base > 8.0)
        step = 2.0 * base;
    return { step, length < 8.0 ? 2 : 1 };
}

void ChordTimeline::paintPractice (juce::Graphics& g)
{
    const double start = editor.engine.practiceStart, end = editor.engine.practiceEnd;
    if (end - start <= shortestPractice)
        return;

    const float left = (float) xOf (start), right = (float) xOf (end);
    const float bottom = (float) (getHeight() - 107);
    g.setColour (ChordEditor::red.withAlpha (0.12f));
    g.fillRect (left, 0.0f, right - left, bottom);
    g.setColour (ChordEditor::red.withAlpha (0.55f));
    g.fillRect (left, 0.0f, 1.0f, bottom);
    g.fillRect (right, 0.0f, 1.0f, bottom);
}

void ChordTimeline::paintChords (juce::Graphics& g, double playhead)
{
    const auto& chords = editor.documentCopy.chords;
    const float width = (float) getWidth();
    const float top = (float) chordTop();
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    for (int i = 0; i < chords.size(); ++i)
    {
        const auto& span = chords.getReference (i);
        const float left = (float) xOf (span.start), right = (float) xOf (span.end);
        if (right < 0.0f || left > width)
            continue;

        // One pixel is left free on the right to part neighbouring chords, but a very short chord
        // still keeps a width of 1.
        const juce::Rectangle<float> block (left, top, juce::jmax (right - left - 1.0f, 1.0f), (float) chordHeight);
        const bool selected = i == editor.selectedRow;
        if (selected)
            g.setColour (ChordEditor::red.withAlpha (0.75f));
        else if (span.review)
            g.setColour (juce::Colour (0xFFDDD4BE));
        else
            g.setColour (ChordEditor::ink.withAlpha (0.13f));
        g.fillRect (block);

        if (playhead >= span.start && playhead < span.end)
        {
            g.setColour (ChordEditor::red);
            g.drawRect (block, 2.0f);
        }

        if (block.getWidth() > 23.0f)
        {
            g.setColour (selected ? ChordEditor::paper : ChordEditor::ink);
            g.drawText (editor.engine.displayedChord (span.label), block.reduced (4.0f).toNearestInt(),
                        juce::Justification::centred, true);
        }
    }
}

void ChordTimeline::paintLyrics (juce::Graphics& g, double playhead)
{
    const int width = getWidth(), height = getHeight();
    const auto& cues = editor.lyricCues;

    g.setFont (juce::Font (13.0f));
    for (const auto& cue : cues)
    {
        const double from = xOf (cue.start), to = xOf (cue.end);
        if (to < 0.0 || from > width)
            continue;
        // Cut to the visible part, so the text of a line that began left of the view starts at the
        // window's edge and stays readable.
        const int left = juce::jmax ((int) from, 0), right = juce::jmin ((int) to, width);
        if (right - left < 12)
            continue;

        const bool current = playhead >= cue.start && playhead < cue.end;
        if (current)
        {
            g.setColour (ChordEditor::red.withAlpha (0.07f));
            g.fillRect (left + 4, height - 53, right - left - 8, 50);
        }
        g.setColour (cue.untimed ? ChordEditor::muted : current ? ChordEditor::red : ChordEditor::ink);
        g.drawFittedText (cue.text, left + 4, height - 53, right - left - 8, 20, juce::Justification::topLeft, 1, 0.9f);
    }

    if (cues.empty())
    {
        g.setColour (ChordEditor::muted);
        g.setFont (juce::Font (12.0f));
        g.drawText (utf8 ("歌词显示区 · 在“歌词编辑”中添加；标记时间后可准确跟随"),
                    juce::Rectangle<int> (8, height - 53, width - 16, 24), juce::Justification::centredLeft, true);
        return;
    }

    // A second pass, after all cues are drawn, lays the line being sung across the full width over
    // the lower part of the strip. It stops at the first match, so overlapping cues do not print
    // over each other.
    for (const auto& cue : cues)
    {
        if (! (cue.start <= playhead && playhead < cue.end))
            continue;

        g.setColour (ChordEditor::field.withAlpha (0.94f));
        g.fillRect (0, height - 30, width, 26);
        g.setColour (cue.untimed ? ChordEditor::muted : ChordEditor::red);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (utf8 (cue.untimed ? "歌词（未定时）：" : "歌词：") + cue.text,
                    juce::Rectangle<int> (8, height - 30, width - 16, 26), juce::Justification::centredLeft, true);
        break;
    }
}

void ChordTimeline::paintPlayhead (juce::Graphics& g, double playhead)
{
    const double start = editor.viewStart();
    if (playhead < start || playhead > start + editor.viewLength())
        return;

    g.setColour (ChordEditor::red);
    g.fillRect ((float) xOf (playhead), 0.0f, 1.5f, (float) getHeight());
}

//==============================================================================
void ChordTimeline::press (const juce::MouseEvent& e)
{
    // Order decides the gesture: the middle button zooms, the right button or Ctrl opens a menu,
    // Shift marks a practice range, a chord border is grabbed, and anything else selects and
    // seeks. During an analysis the press is ignored and sets no state.
    auto& engine = editor.engine;
    if (engine.analysing)
        return;

    editor.timelineBusy = true;
    const double width = juce::jmax (1, getWidth());
    const double time = timeAt (e.position.x);

    if (e.mods.isMiddleButtonDown())
    {
        middleZoom = true;
        zoomAtPress = editor.zoomSlider.getValue();
        // The pointer's place across the view, from 0 to 1, kept from the press so the zoom stays
        // centred there however the mouse moves.
        zoomAnchor = juce::jlimit (0.0, 1.0, e.position.x / width);
        return;
    }

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        // Above and below the chords the menu is the beat grid's, so that a
        // wrong grid is put right where its lines are.
        const int row = spanAt (time);
        if (! inChordBand (e.y) && editor.documentCopy.duration > 0)
            editor.showGridMenu (time);
        else if (row >= 0)
            editor.chordMenu (row);
        editor.timelineBusy = false;
        return;
    }

    dragBoundary = -1;
    boundaryMoved = false;
    scrubbing = true;
    // scrubbing is set for this gesture too, so mouseDrag handles both in one branch and this flag
    // decides between a range and a seek.
    selectingPractice = e.mods.isShiftDown();
    pressTime = time;

    if (selectingPractice)
    {
        engine.setPractice (pressTime, pressTime, false);
        repaint();
        return;
    }

    if (inChordBand (e.y))
    {
        const auto& chords = editor.documentCopy.chords;
        // A border is known by the chord on its right, so the count starts at 1: the first chord's
        // start has no chord before it and cannot be grabbed.
        for (int i = 1; i < chords.size(); ++i)
        {
            // The distance is measured in pixels, so it does not depend on the zoom. With 20 s on
            // 1000 pixels, 0.1 s away is 5 pixels and grabs; 0.2 s is 10 and does not.
            if (width * std::abs (chords.getReference (i).start - time) / editor.viewLength() < borderGrab)
            {
                dragBoundary = i;
                scrubbing = false;
                return;
            }
        }
    }

    const int row = spanAt (time);
    // The chord under the pointer is selected even when the press is on the waveform; in a gap the
    // selection stays as it was.
    if (row >= 0)
        editor.select (row);
    engine.seek (time);
    repaint();
}

void ChordTimeline::mouseDown (const juce::MouseEvent& e)
{
    press (e);
}

void ChordTimeline::mouseDrag (const juce::MouseEvent& e)
{
    auto& engine = editor.engine;
    const double width = juce::jmax (1, getWidth());

    if (middleZoom)
    {
        const double dy = e.position.y - e.mouseDownPosition.y;
        // Worked out from the zoom at the press and the whole travel since, so rounding does not
        // pile up and returning to the start restores the zoom. Moving up 80 pixels multiplies it
        // by e to the 0.5, about 1.65.
        editor.zoomAt (zoomAtPress * std::exp (-dy / middleZoomPixels), zoomAnchor);
        return;
    }

    if (scrubbing)
    {
        // Dragging past an edge pans the view, so a scrub can reach beyond it.
        auto& scroll = editor.scrollSlider;
        if (e.position.x < 0.0f)
            scroll.setValue (juce::jlimit (0.0, 1.0, scroll.getValue() - edgePanStep), juce::dontSendNotification);
        else if (e.position.x > width)
            scroll.setValue (juce::jlimit (0.0, 1.0, scroll.getValue() + edgePanStep), juce::dontSendNotification);

        const double fraction = juce::jlimit (0.0, 1.0, e.position.x / width);
        // Read after the pan above. Outside the component the fraction is held at 0 or 1, so the
        // time follows the edge of the moved view, then is kept within the song.
        const double time = juce::jlimit (0.0, juce::jmax (0.0, editor.documentCopy.duration),
                                          editor.viewStart() + fraction * editor.viewLength());
        if (selectingPractice)
            engine.setPractice (pressTime, time, false);
        else
            engine.seek (time);
        repaint();
        return;
    }

    if (dragBoundary >= 1)
    {
        auto copy = engine.document();
        // The chords are read afresh from the engine on each drag event, so the index taken at the
        // press is checked against the present list.
        if (dragBoundary >= copy.chords.size())
            return;

        // Near a beat the border lands on it; Alt drags it freely.
        double time = timeAt (e.position.x);
        if (! e.mods.isAltDown() && BeatGrid::present (copy))
        {
            const auto beat = copy.tempo.getReference (BeatGrid::nearest (copy.tempo, time)).time;
            // The snap distance is in pixels as well, so zooming in allows finer placing between
            // beats.
            if (std::abs (xOf (beat) - e.position.x) <= beatSnapPixels)
                time = beat;
        }

        // The document refuses a border closer than 30 ms to either outer end;
        // the border then stays where it was last accepted.
        if (! copy.moveBoundary (dragBoundary, time))
            return;

        // The first accepted move records the undo step for the whole drag.
        engine.replace (copy, ! boundaryMoved);
        boundaryMoved = true;
        // Updates the editor's document copy, so the next paint shows the border where the engine
        // now has it.
        editor.refresh();
    }
}

void ChordTimeline::mouseUp (const juce::MouseEvent&)
{
    // The grabbed border belongs to this gesture only: a later press that
    // starts no border drag (one ignored during an analysis, a right-button
    // press) must not let its drag move the old border.
    dragBoundary = -1;
    scrubbing = false;
    selectingPractice = false;
    middleZoom = false;
    editor.timelineBusy = false;
}

void ChordTimeline::mouseDoubleClick (const juce::MouseEvent& e)
{
    press (e);
    if (inChordBand (e.y))
        editor.editSelected();
    else
        editor.engine.preview (true);
}

void ChordTimeline::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f)
        return;

    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
    {
        // Following is switched off so that playback does not pull the view back from where the
        // user has panned.
        editor.followPlayback (false);
        auto& scroll = editor.scrollSlider;
        // Both axes are added, so a wheel that reports Shift scrolling sideways works the same. A
        // delta of 0.2 moves the view 0.03 of the scroll range towards the start.
        scroll.setValue (juce::jlimit (0.0, 1.0, scroll.getValue() - wheelPanStep * (wheel.deltaX + wheel.deltaY)),
                         juce::sendNotificationAsync);
        return;
    }

    const double anchor = juce::jlimit (0.0, 1.0, (double) e.position.x / juce::jmax (1, getWidth()));
    // Being exponential, equal turns change the zoom by equal factors: a delta of 0.25 multiplies
    // it by about 1.65, and -0.25 divides it by the same amount.
    editor.zoomAt (editor.zoomSlider.getValue() * std::exp (2.0 * wheel.deltaY), anchor);
}
