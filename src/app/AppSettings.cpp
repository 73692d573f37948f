#include "app/AppSettings.h"
#include "document/SafeWrite.h"
#include "document/SafeXml.h"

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

    std::unique_ptr<juce::PropertiesFile> open (const juce::PropertiesFile::Options& o)
    {
        const auto file = o.getDefaultFile();
        if (file.existsAsFile())
        {
            const auto text = file.loadFileAsString();
            if (auto xml = SafeXml::parse (text))
            {
                const auto canonical = xml->toString();
                if (canonical != text)
                    SafeWrite::replace (file, canonical);
            }
            else
            {
                file.moveFileTo (file.withFileExtension (file.getFileExtension() + ".damaged"));
            }
        }
        return std::make_unique<juce::PropertiesFile> (o);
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
