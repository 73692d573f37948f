#include "editor/PlatformFonts.h"

namespace PlatformFonts
{
    juce::String preferredFamily()
    {
        return "Noto Sans CJK SC";
    }

   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // Debian ships Noto CJK only as font collections (.ttc), which JUCE's
        // Linux font scan skips by extension. FreeType reads them fine, so
        // each collection gets an .otf-named link in the user's font folder,
        // which JUCE scans (it follows fontconfig's list of folders).
        void exposeFontCollections()
        {
            const juce::File sources[] = { juce::File ("/usr/share/fonts/opentype/noto"),
                                           juce::File ("/usr/share/fonts/truetype/noto") };

            auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
            if (dataHome.trim().isEmpty() || ! juce::File::isAbsolutePath (dataHome))
                dataHome = "~/.local/share";
            const auto target = juce::File (dataHome).getChildFile ("fonts").getChildFile ("VORLA");

            for (const auto& folder : sources)
            {
                for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "NotoSansCJK*.ttc"))
                {
                    const auto source = entry.getFile();
                    const auto link = target.getChildFile (source.getFileNameWithoutExtension() + ".otf");
                    if (link.getLinkedTarget() == source && link.existsAsFile())
                        continue;
                    if (! target.createDirectory())
                        return;
                    link.deleteFile();
                    source.createSymbolicLink (link, true);
                }
            }
        }
    }
   #endif

    juce::String install (juce::LookAndFeel& lookAndFeel)
    {
       #if JUCE_LINUX || JUCE_BSD
        exposeFontCollections();
       #endif

        const auto families = juce::Font::findAllTypefaceNames();
        for (const auto& family : { preferredFamily(), juce::String ("Noto Sans CJK"), juce::String ("Noto Sans SC") })
        {
            if (families.contains (family))
            {
                lookAndFeel.setDefaultSansSerifTypefaceName (family);
                return family;
            }
        }
        return {};
    }
}
