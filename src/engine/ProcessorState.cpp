#include "engine/ChordProcessor.h"

#include "document/SafeXml.h"

#include <cmath>

// The saved session: the parameter tree under "VORLA_CHORD_STATE" in JUCE's
// binary XML wrapper. The document and music list join it with their own
// operations; a block from an older build simply lacks those children.

void ChordProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("schemaVersion", 1, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ChordProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = SafeXml::fromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    for (auto type : { "VORLA_CHORD_DOCUMENT", "LIBRARY" })
        if (auto child = tree.getChildWithName (type); child.isValid())
            tree.removeChild (child, nullptr);

    // Saved values are taken one by one: a parameter whose value is not a
    // finite number keeps the value it has (JUCE's float parameters keep a
    // NaN, which would become the export tempo).
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        // JUCE's parameter tree finds a parameter's child by its id, whatever the tag.
        if (child.hasProperty ("id") && ! std::isfinite ((double) child.getProperty ("value", std::nan (""))))
            tree.removeChild (i, nullptr);
    }

    // Bring the engine to rest: a job or batch still running belongs to the
    // session being replaced and is discarded when it ends.
    batchRunning = false;
    batchQueue.clear();
    ++sessionGeneration;
    cancelRequested = true;
    practiceOn = false;

    parameters.replaceState (tree);

    stopPreviewAndCloseSource();

    ++revision;
    setMessage (juce::String::fromUTF8 ("和弦与校对已恢复；试听需要原音频仍在原路径。"));
}
