/*
 * Shows the engine's song list, switches songs on a click and starts the batch analysis. refresh
 * copies the tracks out of the engine; the row count, the painting and the clicks then work from
 * that copy, so a row index means something only until the next refresh. Both actions call the
 * editor's applyLyrics first, then the engine, then a refresh. The keys in the info lines come
 * from a cache that fills as they are asked for.
 */
#include "editor/ChordLibrary.h"
#include "editor/ChordEditor.h"
#include "editor/EditorText.h"
#include "document/Harmony.h"

ChordLibrary::ChordLibrary (ChordEditor& owner) : editor (owner)
{
    list.setModel (this);
    list.setRowHeight (54);
    list.setColour (juce::ListBox::backgroundColourId, ChordEditor::field);
    addAndMakeVisible (list);

    batchButton.setButtonText (utf8 ("批量分析"));
    batchButton.onClick = [this]
    {
        editor.applyLyrics();
        editor.engine.analyseAll();
        refresh();
    };
    addAndMakeVisible (batchButton);
}

void ChordLibrary::refresh()
{
    auto& engine = editor.engine;
    tracks = engine.library();
    // The copy must be replaced before this call, because the list box asks getNumRows for its new
    // length here.
    list.updateContent();

    const auto active = engine.activeTrackId();
    for (int i = (int) tracks.size(); --i >= 0;)
    {
        if (tracks[(size_t) i].id == active)
        {
            // Deselects the other rows and scrolls the list if needed to bring this one into view.
            list.selectRow (i, false, true);
            break;
        }
    }

    const int pending = engine.pendingCount();
    batchButton.setButtonText (engine.batchRunning ? utf8 ("批量处理中") : utf8 ("批量分析 (") + juce::String (pending) + ")");
    batchButton.setEnabled (! engine.analysing && ! engine.batchRunning && pending > 0);
    repaint();
    list.repaint();
}

void ChordLibrary::paint (juce::Graphics& g)
{
    g.setColour (ChordEditor::ink);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (utf8 ("音乐列表 ") + juce::String ((int) tracks.size()), juce::Rectangle<int> (0, 0, 100, 26),
                juce::Justification::centredLeft, true);

    if (tracks.empty())
    {
        g.setColour (ChordEditor::muted);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (utf8 ("多选导入音频，逐首切换或批量分析。"), list.getBounds().reduced (10),
                          juce::Justification::centred, 3);
    }
}

void ChordLibrary::resized()
{
    const int W = getWidth(), H = getHeight();
    batchButton.setBounds (W - 148, 0, 148, 26);
    list.setBounds (0, 34, W, H - 34);
}

int ChordLibrary::getNumRows()
{
    return (int) tracks.size();
}

juce::String ChordLibrary::keyOf (const LibraryTrack& track) const
{
    return Harmony::songKey (track.document, [this, &track]
    {
        // A song seen for the first time gets an empty entry here, and an empty key counts as a
        // miss, so the estimate runs. Later calls compare the whole chord array, so an edited
        // chord brings a new estimate while a new title does not.
        auto& cached = keys[track.id];
        if (cached.key.isEmpty() || cached.chords != track.document.chords)
        {
            cached.chords = track.document.chords;
            cached.key = Harmony::estimate (track.document);
            if (cached.key.isEmpty())
                cached.chords.clear();   // nothing to keep: estimate again next time
        }
        return cached.key;
    });
}

juce::String ChordLibrary::infoLine (const LibraryTrack& track) const
{
    const auto key = keyOf (track);
    const double seconds = juce::jmax (0.0, track.document.duration);
    return TrackStatusText::shown (track.status) + utf8 (" · ") + (key.isNotEmpty() ? utf8 ("≈") + key : utf8 ("—")) + utf8 (" · ")
           + ChordDocument::timeText (seconds);
}

void ChordLibrary::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) tracks.size()))
        return;

    const auto& track = tracks[(size_t) row];
    const auto& doc = track.document;
    g.fillAll (selected ? ChordEditor::red.withAlpha (0.12f) : ChordEditor::field);

    g.setColour (ChordEditor::ink);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    const auto title = doc.title.isNotEmpty() ? doc.title : juce::File (doc.source).getFileName();
    g.drawText (title, juce::Rectangle<int> (7, 2, width - 14, 18), juce::Justification::centredLeft, true);

    g.setColour (ChordEditor::muted);
    g.setFont (juce::Font (10.0f));
    g.drawText (infoLine (track), juce::Rectangle<int> (7, 19, width - 14, 14), juce::Justification::centredLeft, true);

    g.setColour (ChordEditor::red);
    const auto& peaks = track.peaks;
    if (! peaks.empty())
    {
        const int n = (int) peaks.size();
        const int columns = width - 14;
        juce::Path path;
        for (int i = 0; i <= width - 15 && columns > 0; ++i)
        {
            // Each pixel column shows the loudest of the peaks that fall in it. With 1000 peaks on
            // 200 columns, column 3 takes peaks 15 to 19; with 100 peaks it would get 1 to 1, and
            // the inner maximum widens that to one peak, so no column is left empty.
            const int from = i * n / columns;
            const int to = juce::jmin (n, juce::jmax (n * (i + 1) / columns, from + 1));
            float m = 0.0f;
            for (int k = from; k < to; ++k)
                m = juce::jmax (m, peaks[(size_t) k]);
            // The line is mirrored about y = 43, so a peak of 1 reaches from 35 to 51, the same
            // strip the thumbnail fills below when a song has no stored peaks.
            path.startNewSubPath ((float) (i + 7), 43.0f - 8.0f * m);
            path.lineTo ((float) (i + 7), 43.0f + 8.0f * m);
        }
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else if (track.id == editor.engine.activeTrackId() && editor.thumbnail.getTotalLength() > 0.0)
    {
        editor.thumbnail.drawChannel (g, juce::Rectangle<int> (7, 35, width - 14, 16), 0.0, doc.duration, 0, 1.0f);
    }

    g.setColour (ChordEditor::ink.withAlpha (0.1f));
    g.fillRect (0, height - 1, width, 1);
}

// A click is ignored while an analysis or a batch runs, and when the row is outside the copied
// list. applyLyrics comes before selectTrack, while the song being left is still the active one.
void ChordLibrary::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    auto& engine = editor.engine;
    if (! juce::isPositiveAndBelow (row, (int) tracks.size()) || engine.batchRunning || engine.analysing)
        return;

    editor.applyLyrics();
    engine.selectTrack (tracks[(size_t) row].id, false);
    editor.refresh();
}
