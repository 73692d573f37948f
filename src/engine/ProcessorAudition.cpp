#include "engine/ChordProcessor.h"
#include "document/ChordSymbol.h"

void ChordProcessor::audition (int index)
{
    const auto copy = document();
    if (index < 0 || index >= copy.chords.size())
        return;

    const auto notes = ChordSymbol::parse (copy.chords[index].label).notes (3);
    const int transposeBy = (int) parameterValue ("transpose");

    // The notes first, the generation last: the audio thread copies the
    // notes only once it sees the new generation, so it never sounds half a
    // chord. A chord without notes leaves every voice unused and so silences
    // a sounding audition.
    for (int voice = 0; voice < (int) pendingNotes.size(); ++voice)
        pendingNotes[(size_t) voice] = voice < notes.size() ? juce::jlimit (0, 127, notes[voice] + transposeBy) : -1;
    ++auditionGeneration;
}
