#include "engine/ChordProcessor.h"

void ChordProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ++audioCallbacks;
    juce::ScopedNoDenormals noDenormals;

    // The input bus exists only so that hosts accept the layout; nothing of
    // it may reach the output.
    buffer.clear();
}
