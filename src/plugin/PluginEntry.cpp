#include "editor/EditorFactory.h"
#include "editor/PlatformFonts.h"
#include "engine/ChordProcessor.h"

#include <mutex>

namespace
{
    // Once per loaded plug-in file, whichever host thread asks first: the
    // editor library registers itself, and the first editor opened makes a
    // face that can show Chinese the default one. The fonts are looked up on
    // the plug-in's message thread, where the editor is made, and JUCE's own
    // default look (which the editor's look defers to for its faces, as in
    // the app) lives as long as the plug-in's copy of JUCE.
    void prepareShell()
    {
        static std::once_flag once;
        std::call_once (once, []
        {
            EditorFactory::install();
            ChordProcessor::editorFactory = [make = ChordProcessor::editorFactory] (ChordProcessor& processor)
            {
                static const auto family = PlatformFonts::install (juce::LookAndFeel::getDefaultLookAndFeel());
                juce::ignoreUnused (family);
                return make (processor);
            };
        });
    }
}

// JUCE's LV2 and VST3 wrappers make each instance of the plug-in here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    prepareShell();
    return new ChordProcessor();
}
