#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Note-on numbers of a MIDI file's first track, read back with JUCE's parser.
inline juce::Array<int> midiNotesIn (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    juce::Array<int> notes;
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() == 0)
        return notes;
    for (auto* e : *midi.getTrack (0))
        if (e->message.isNoteOn())
            notes.add (e->message.getNoteNumber());
    return notes;
}
