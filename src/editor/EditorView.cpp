/*
 * Maps the zoom and scroll sliders to the stretch of song shown: zoom divides the duration, and
 * scroll is a fraction of the time left outside the view.
 */
#include "editor/ChordEditor.h"

void ChordEditor::followPlayback (bool on)
{
    followToggle.setToggleState (on, juce::dontSendNotification);
}

double ChordEditor::viewLength() const
{
    return juce::jmax (documentCopy.duration / zoomSlider.getValue(), 0.01);
}

double ChordEditor::viewStart() const
{
    return scrollSlider.getValue() * juce::jmax (documentCopy.duration - viewLength(), 0.0);
}

void ChordEditor::zoomTo (double zoom)
{
    zoomSlider.setValue (zoom, juce::sendNotificationAsync);
}

void ChordEditor::zoomAt (double zoom, double anchor)
{
    const double anchored = viewStart() + anchor * viewLength();
    followPlayback (false);
    zoomSlider.setValue (juce::jlimit (1.0, 32.0, zoom), juce::dontSendNotification);

    const double length = viewLength();
    const double room = documentCopy.duration - length;
    // Keeps the time under the anchor in place: in a 100 s song, zooming from 1 to 4 at anchor 0.5
    // holds 50 s, with length 25, start 37.5 and scroll 37.5 / 75 = 0.5.
    scrollSlider.setValue (room > 0 ? juce::jlimit (0.0, room, anchored - anchor * length) / room : 0.0,
                           juce::dontSendNotification);
    timeline.dropWaveImage();
    timeline.repaint();
}
