#include "app/AppSettings.h"

namespace AppSettings
{
    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "VORLA Chord";
        o.filenameSuffix = "settings";
        o.osxLibrarySubFolder = "Application Support/VORLA";
       #if JUCE_LINUX || JUCE_BSD
        // JUCE places Linux settings under "~/" + folderName.
        o.folderName = ".config/VORLA";
       #endif
        return o;
    }

    void storeSession (juce::PropertiesFile& settings, const juce::MemoryBlock& block)
    {
        settings.setValue ("session", block.toBase64Encoding());
    }

    bool readSession (juce::PropertiesFile& settings, juce::MemoryBlock& result)
    {
        const auto text = settings.getValue ("session");
        juce::MemoryBlock decoded;
        if (text.isEmpty() || ! decoded.fromBase64Encoding (text) || decoded.isEmpty())
            return false;
        result = std::move (decoded);
        return true;
    }

    juce::Point<int> windowSize (juce::PropertiesFile& settings)
    {
        return { settings.getIntValue ("windowWidth", 1000), settings.getIntValue ("windowHeight", 800) };
    }

    void storeWindowSize (juce::PropertiesFile& settings, int width, int height)
    {
        settings.setValue ("windowWidth", width);
        settings.setValue ("windowHeight", height);
    }
}
