/*
 * Draws the current and the next chord diagram from a cached snapshot. update() works out which
 * rows, names and shapes apply, compares them with the snapshot and, on a difference, replaces it
 * and asks for a repaint. paint() then takes the positions from places() and the content from the
 * snapshot. A pinned row overrides the one under the playhead until update() lets it go.
 */
#include "editor/ChordDiagramPanel.h"
#include "chart/ChordDiagram.h"
#include "document/ChordSymbol.h"
#include "editor/ChordEditor.h"
#include "editor/EditorText.h"
#include "editor/GraphicsCanvas.h"

#include <algorithm>

namespace
{
    constexpr int headerHeight = 30;
    constexpr int pad = 4;           // the card around a diagram
    // Width of the next diagram as a share of the current one's.
    constexpr double nextScale = 0.72;

    // The widest diagram whose height fits `height`.
    double widthFitting (Instrument instrument, double height, double widest)
    {
        // Bisection, which relies on the height growing with the width. low moves only to widths
        // that fit, and 24 halvings bring a range of 1000 pixels well below a thousandth of one.
        double low = 0, high = juce::jmax (0.0, widest);
        if (ChordDiagram::height (instrument, high) <= height)
            return high;
        for (int i = 0; i < 24; ++i)
        {
            const double mid = 0.5 * (low + high);
            (ChordDiagram::height (instrument, mid) <= height ? low : high) = mid;
        }
        return low;
    }

    int titleHeight (juce::Rectangle<int> area)
    {
        // An area 225 high gives 25. paintOne() calls this with body() again, so its headings
        // match the room arrange() left for them.
        return juce::jlimit (18, 30, area.getHeight() / 9);
    }
}

ChordDiagramPanel::ChordDiagramPanel (ChordEditor& owner)
    : editor (owner)
{
    instrumentBox.addItem (utf8 ("吉他"), 1);
    instrumentBox.addItem (utf8 ("尤克里里"), 2);
    instrumentBox.addItem (utf8 ("钢琴"), 3);
    instrumentBox.setTooltip (utf8 ("和弦图的乐器"));
    addAndMakeVisible (instrumentBox);

    simplifyToggle.setButtonText (utf8 ("简化和弦"));
    simplifyToggle.setTooltip (utf8 ("只显示大三、小三和属七和弦，方便初学；原分析不变，关闭即恢复完整和弦。"));
    addAndMakeVisible (simplifyToggle);

    using Attachments = juce::AudioProcessorValueTreeState;
    // The attachment sets the box from the parameter as it is made and goes by an item's place in
    // the list, so the items must already be there, in the parameter's order.
    instrumentAttachment = std::make_unique<Attachments::ComboBoxAttachment> (editor.engine.parameters, "instrument",
                                                                              instrumentBox);
    simplifyAttachment = std::make_unique<Attachments::ButtonAttachment> (editor.engine.parameters, "simplify",
                                                                          simplifyToggle);
}

// The attachments are declared after the controls, so they are destroyed first, while the controls
// they listen to still exist.
ChordDiagramPanel::~ChordDiagramPanel() = default;

void ChordDiagramPanel::resized()
{
    // Both widths are capped by half the panel, which keeps at least 8 pixels between them: at 200
    // wide the box ends at 92 and the toggle starts at 100.
    instrumentBox.setBounds (0, 2, juce::jmin (110, getWidth() / 2 - 8), 24);
    const int toggleWidth = juce::jmin (100, getWidth() / 2);
    simplifyToggle.setBounds (getWidth() - toggleWidth, 2, toggleWidth, 24);
}

juce::Rectangle<int> ChordDiagramPanel::body() const
{
    return getLocalBounds().withTrimmedTop (headerHeight);
}

ChordDiagramPanel::Places ChordDiagramPanel::arrange (juce::Rectangle<int> area, Instrument instrument)
{
    const int title = titleHeight (area);
    const int gap = 10;
    // Cards reach pad beyond their diagrams, so that much is kept free at the sides and the
    // bottom.
    const auto inner = area.reduced (pad, 0).withTrimmedBottom (pad);
    const double W = inner.getWidth(), H = inner.getHeight();
    const auto height = [instrument] (double w) { return ChordDiagram::height (instrument, w); };

    // Side by side: both hang from the same line under their titles.
    const double rowHeight = H - title;
    // The width limit solves c + 2 * pad + gap + nextScale * c = W. For W = 400 that is 382 /
    // 1.72, about 222; the next diagram then starts at 240 and is 159 wide, ending at 399.
    const double sideCurrent = juce::jmin (widthFitting (instrument, rowHeight, W), (W - gap - 2 * pad) / (1.0 + nextScale));

    // One above the other: the pair with their titles fills the height.
    double low = 0, high = W;
    for (int i = 0; i < 24; ++i)
    {
        const double mid = 0.5 * (low + high);
        // The sum mirrors the stacked placement below; change both together. If no width tried
        // fits, low stays 0.
        const bool fits = height (mid) + height (mid * nextScale) + 2 * title + gap + pad <= H;
        (fits ? low : high) = mid;
    }
    const double stackedCurrent = low;

    Places places;
    if (sideCurrent >= stackedCurrent)
    {
        // Casting rounds down, so whole-pixel widths never exceed the fitted ones.
        const int c = (int) sideCurrent, n = (int) (sideCurrent * nextScale);
        places.current = { { inner.getX(), inner.getY() + title }, c };
        places.next = { { inner.getX() + c + 2 * pad + gap, inner.getY() + title }, n };
    }
    else
    {
        const int c = (int) stackedCurrent, n = (int) (stackedCurrent * nextScale);
        places.current = { { inner.getX(), inner.getY() + title }, c };
        // Rounded up as in paintOne(), then room for the upper card's edge, the gap and the second
        // title.
        const int below = inner.getY() + title + (int) std::ceil (height (c)) + pad + gap + title;
        places.next = { { inner.getX(), below }, n };
    }
    return places;
}

ChordDiagramPanel::Places ChordDiagramPanel::places() const
{
    // Until the first update() the snapshot has no instrument, so the engine is asked.
    return arrange (body(), shown.instrument >= 0 ? (Instrument) shown.instrument : editor.engine.instrument());
}

int ChordDiagramPanel::rowAt (double seconds) const
{
    // The spans are ordered by time: the first one ending after the time is the only candidate.
    const auto& chords = editor.documentCopy.chords;
    // A span's end is exclusive: with spans 0–2 and 2–4, time 2 gives the second. A time in a gap
    // between spans, or past the last, gives -1.
    const auto* found = std::upper_bound (chords.begin(), chords.end(), seconds,
                                          [] (double time, const ChordSpan& span) { return time < span.end; });
    if (found != chords.end() && seconds >= found->start)
        return (int) (found - chords.begin());
    return -1;
}

int ChordDiagramPanel::nextAfter (int row, double seconds, const juce::String& name) const
{
    // Names are compared as shown, not as labels, so a following span that would display the same
    // name is skipped, as are rows without a chord. With no current row the search starts at the
    // first span not yet begun.
    const auto& chords = editor.documentCopy.chords;
    int i = row + 1;
    if (row < 0)
    {
        i = 0;
        while (i < chords.size() && chords.getReference (i).start < seconds)
            ++i;
    }
    for (; i < chords.size(); ++i)
    {
        const auto& label = chords.getReference (i).label;
        if (ChordSymbol::parse (label).root >= 0 && nameOf (label) != name)
            return i;
    }
    return -1;
}

// The chord that sounds, whatever the capo: with a capo on, a fretted
// diagram names the shape and the player also wants to know this one; the
// piano plays it.
juce::String ChordDiagramPanel::sounding (const juce::String& label) const
{
    if (ChordSymbol::parse (label).root < 0)
        return {};
    return editor.engine.soundingChord (label);
}

// The name over a diagram: the shape held on a fretted neck, the sounding
// chord on the piano (which has no capo), as the engine's shapes are.
juce::String ChordDiagramPanel::nameOf (const juce::String& label) const
{
    return editor.engine.instrument() == Instrument::piano ? sounding (label) : editor.engine.displayedChord (label);
}

void ChordDiagramPanel::pin (int row)
{
    if (! juce::isPositiveAndBelow (row, editor.documentCopy.chords.size()))
        return;
    pinned = row;
    // The playhead's row, not the pinned one, and possibly -1. With row 5 pinned while the
    // playhead is in row 2, the pin lasts until the playhead leaves row 2.
    pinnedAt = rowAt (editor.current());
    update();
}

void ChordDiagramPanel::update()
{
    const auto& chords = editor.documentCopy.chords;
    const double t = editor.current();
    const bool playing = editor.engine.previewing || editor.engine.followingHost;
    const int playRow = rowAt (t);

    // Only the change from stopped to playing releases the pin, so a chord clicked during playback
    // stays until the row changes. The size check keeps the lookups below in range after the
    // document shrinks.
    if (pinned >= 0 && (playRow != pinnedAt || (playing && ! wasPlaying) || pinned >= chords.size()))
        pinned = -1;
    wasPlaying = playing;

    Shown now;
    now.instrument = (int) editor.engine.instrument();
    now.capo = (int) editor.engine.parameterValue ("capo");
    now.current = pinned >= 0 ? pinned : playRow;
    const bool piano = editor.engine.instrument() == Instrument::piano;
    const auto soundingLine = [this, piano, &now] (const juce::String& label)
    {
        // The piano's name is already the sounding chord, and without a capo there is no second
        // name to give.
        return piano || now.capo <= 0 ? juce::String() : sounding (label);
    };
    if (now.current >= 0)
    {
        const auto& label = chords.getReference (now.current).label;
        now.currentName = nameOf (label);
        now.currentSounding = soundingLine (label);
    }
    // Counted from the pinned row if there is one; the time matters only when no row is current.
    now.next = nextAfter (now.current, t, now.currentName);
    if (now.next >= 0)
    {
        const auto& label = chords.getReference (now.next).label;
        now.nextName = nameOf (label);
        now.nextSounding = soundingLine (label);
    }

    // Shapes are left out because they have not been computed yet; this return is what keeps their
    // search off ordinary ticks.
    if (now.current == shown.current && now.next == shown.next && now.currentName == shown.currentName
        && now.nextName == shown.nextName && now.currentSounding == shown.currentSounding
        && now.nextSounding == shown.nextSounding && now.instrument == shown.instrument && now.capo == shown.capo)
        return;

    // The shape search is the costly part: only for a chord newly shown.
    const auto shapeOf = [this, &chords, &now] (int row, const juce::String& name, const juce::String& oldName,
                                                const ChordShape& old)
    {
        if (row < 0 || ChordSymbol::parse (chords.getReference (row).label).root < 0)
            return ChordShape {};
        // Each slot is compared with its own former content, so when the next chord becomes
        // current its shape is looked up again. The instrument must match too, as one name can
        // need another shape elsewhere.
        if (name == oldName && now.instrument == shown.instrument)
            return old;
        return editor.engine.displayedShape (chords.getReference (row).label);
    };
    now.currentShape = shapeOf (now.current, now.currentName, shown.currentName, shown.currentShape);
    now.nextShape = shapeOf (now.next, now.nextName, shown.nextName, shown.nextShape);
    const auto isChord = [&chords] (int row)
    {
        return row >= 0 && row < chords.size() && ChordSymbol::parse (chords.getReference (row).label).root >= 0;
    };
    now.currentChord = isChord (now.current);
    now.nextChord = isChord (now.next);
    // Must come after the shapeOf calls, which still read the old names and shapes from shown.
    shown = std::move (now);
    repaint();
}

void ChordDiagramPanel::paintOne (juce::Graphics& g, const Place& place, const char* title, const juce::String& name,
                                  const juce::String& soundingName, const ChordShape& shape, bool current,
                                  bool none) const
{
    const auto instrument = (Instrument) shown.instrument;
    const int height = (int) std::ceil (ChordDiagram::height (instrument, place.width));
    const auto card = juce::Rectangle<int> (place.origin.x, place.origin.y, place.width, height).expanded (pad);

    const int titleSize = titleHeight (body());
    auto heading = utf8 (title);
    if (soundingName.isNotEmpty())
        heading << utf8 (" · 实音 ") << soundingName;
    g.setColour (current ? ChordEditor::red : ChordEditor::muted);
    g.setFont (juce::Font ((float) titleSize * 0.72f, current ? juce::Font::bold : juce::Font::plain));
    // The heading ends where the card begins: with a title of 25 and the diagram at y = 55 it
    // covers 30 to 51, and the card starts at 51. It may run 40 pixels past the card's right edge.
    g.drawText (heading, juce::Rectangle<int> (card.getX(), card.getY() - titleSize + pad, card.getWidth() + 40, titleSize - pad),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (card.toFloat(), 4.0f);
    g.setColour (current ? ChordEditor::red : ChordEditor::ink.withAlpha (0.15f));
    // Inset by half the line's thickness, so the stroke stays inside the card.
    g.drawRoundedRectangle (card.toFloat().reduced (current ? 1.0f : 0.5f), 4.0f, current ? 2.0f : 1.0f);

    if (none)
    {
        g.setColour (ChordEditor::muted);
        g.setFont (juce::Font (juce::jmax (12.0f, place.width * 0.09f)));
        g.drawText (utf8 (current ? "无和弦" : "—"), card, juce::Justification::centred, true);
        return;
    }

    GraphicsCanvas canvas (g, card.toFloat());
    ChordDiagram::draw (shape, name, canvas, place.origin.x, place.origin.y, place.width);
}

void ChordDiagramPanel::paint (juce::Graphics& g)
{
    // Before the first update() there is no instrument to cast and nothing to draw.
    if (shown.instrument < 0)
        return;
    // Painting reads only what update() took from the document: the
    // document may have changed since (a chord deleted) until the next tick.
    const auto where = places();
    // The current diagram is painted last, so its heading lies on top where it runs over the next
    // one's.
    paintOne (g, where.next, "下一个", shown.nextName, shown.nextSounding, shown.nextShape, false, ! shown.nextChord);
    paintOne (g, where.current, "当前", shown.currentName, shown.currentSounding, shown.currentShape, true,
              ! shown.currentChord);
}
