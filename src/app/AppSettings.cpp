#include "app/AppSettings.h"
#include "document/SafeWrite.h"
#include "document/SafeXml.h"
#include "engine/Base64Text.h"

namespace AppSettings
{
    namespace
    {
        // JUCE's PropertiesFile with every save of its own routed through
        // AppSettings::save: the delayed save after a change runs on our
        // timer instead of JUCE's, and the last save happens here before
        // JUCE's destructor would write the file its own way.
        class SettingsFile final : public juce::PropertiesFile
        {
        public:
            explicit SettingsFile (const Options& o)
                : juce::PropertiesFile (o), delay (o.millisecondsBeforeSaving), saver (*this) {}

            ~SettingsFile() override
            {
                saver.stopTimer();
                AppSettings::save (*this);
                // Whatever failed stays unwritten rather than written unsafely.
                setNeedsToBeSaved (false);
            }

        protected:
            void propertyChanged() override
            {
                sendChangeMessage();
                setNeedsToBeSaved (true);
                if (delay > 0)
                    saver.startTimer (delay);
                else if (delay == 0)
                    AppSettings::save (*this);
            }

        private:
            struct Saver : juce::Timer
            {
                explicit Saver (juce::PropertiesFile& f) : file (f) {}
                void timerCallback() override
                {
                    stopTimer();
                    AppSettings::save (file);
                }
                juce::PropertiesFile& file;
            };

            int delay;
            Saver saver;
        };

        // The text JUCE's PropertiesFile writes in its XML form.
        juce::String settingsText (juce::PropertiesFile& settings)
        {
            juce::XmlElement doc ("PROPERTIES");
            const auto& all = settings.getAllProperties();
            for (int i = 0; i < all.size(); ++i)
            {
                auto* value = doc.createNewChildElement ("VALUE");
                value->setAttribute ("name", all.getAllKeys()[i]);

                // A value that is XML is stored as an element, as JUCE does.
                const auto& text = all.getAllValues()[i];
                std::unique_ptr<juce::XmlElement> element;
                if (text.trimStart().startsWithChar ('<'))
                    element = SafeXml::parse (text);

                if (element != nullptr)
                    value->addChildElement (element.release());
                else
                    value->setAttribute ("val", text);
            }
            return doc.toString();
        }
    }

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
        return std::make_unique<SettingsFile> (o);
    }

    bool save (juce::PropertiesFile& settings)
    {
        const juce::ScopedLock lock (settings.getLock());
        if (! settings.needsToBeSaved())
            return true;

        const auto file = settings.getFile();
        if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
            return false;

        if (! SafeWrite::replace (file, settingsText (settings)))
            return false;

        settings.setNeedsToBeSaved (false);
        return true;
    }

    void storeSession (juce::PropertiesFile& settings, const juce::MemoryBlock& block)
    {
        settings.setValue ("session", block.toBase64Encoding());
    }

    bool readSession (juce::PropertiesFile& settings, juce::MemoryBlock& result)
    {
        juce::MemoryBlock decoded;
        if (! Base64Text::decode (settings.getValue ("session"), decoded) || decoded.isEmpty())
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
