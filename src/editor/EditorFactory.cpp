/*
 * Sets the hook through which ChordProcessor gets its ChordEditor.
 */
#include "editor/EditorFactory.h"
#include "editor/ChordEditor.h"

void EditorFactory::install()
{
    ChordProcessor::editorFactory = [] (ChordProcessor& p) -> juce::AudioProcessorEditor* { return new ChordEditor (p); };
}
