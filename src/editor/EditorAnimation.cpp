#include "editor/ChordEditor.h"

#include <algorithm>
#include <cmath>

void ChordEditor::animate()
{
    const double started = juce::Time::getMillisecondCounterHiRes();
    lastAnimate = started;
    const double t = current();

    // An idle window costs one clock read per display frame.
    // The host playing a captured song moves the playhead as a preview does.
    const bool playing = engine.previewing || engine.followingHost;
    if (! playing && std::abs (t - lastPlayhead) < 0.00001)
        return;

    lastPlayhead = t;
    ++animationFrames;

    const bool following = followToggle.getToggleState() && ! timelineBusy;
    const double length = viewLength();
    // During playback the view keeps the playhead at 35 % of its width.
    if (following && playing && documentCopy.duration > length)
    {
        const double room = documentCopy.duration - length;
        scrollSlider.setValue (juce::jlimit (0.0, room, t - 0.35 * length) / juce::jmax (room, 0.001),
                               juce::dontSendNotification);
    }

    // The spans are ordered by time: the first one ending after t is the only candidate.
    const auto& chords = documentCopy.chords;
    const auto* found = std::upper_bound (chords.begin(), chords.end(), t,
                                          [] (double time, const ChordSpan& span) { return time < span.end; });
    int row = -1;
    if (found != chords.end() && t >= found->start)
        row = (int) (found - chords.begin());

    if (row != playingRow)
    {
        if (playingRow >= 0)
            table.repaintRow (playingRow);
        playingRow = row;
        if (row >= 0)
        {
            table.repaintRow (row);
            if (following && ! lyricsMode)
                table.scrollToEnsureRowIsOnscreen (row);
        }
    }

    timeline.repaint();
    diagrams.update();
    slowestFrameMs = juce::jmax (slowestFrameMs, juce::Time::getMillisecondCounterHiRes() - started);
}
