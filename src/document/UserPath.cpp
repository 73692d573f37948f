/*
 * Builds absolute path strings before any juce::File is made, so the constructor sees a leading
 * slash whatever the user typed.
 */
#include "document/UserPath.h"

#include <filesystem>

namespace UserPath
{
    namespace
    {
        // A string that already starts with "/" never reaches JUCE's home
        // folder expansion.
        juce::File fromAbsolute (const std::string& utf8)
        {
            auto normal = std::filesystem::path (utf8).lexically_normal().string();
            // lexically_normal keeps a trailing slash: "/a/b/../" becomes "/a/", trimmed here to
            // "/a". A lone "/" stays.
            while (normal.size() > 1 && normal.back() == '/')
                normal.pop_back();
            return juce::File (juce::String::fromUTF8 (normal.c_str()));
        }
    }

    juce::File resolve (const juce::File& base, const juce::String& path)
    {
        if (path.startsWithChar ('/'))
            return fromAbsolute (path.toStdString());

        // An empty base falls back to the working directory.
        const auto folder = base.getFullPathName().isNotEmpty() ? base : juce::File::getCurrentWorkingDirectory();
        return fromAbsolute ((folder.getFullPathName() + "/" + path).toStdString());
    }

    juce::File child (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + "/" + name);
    }
}
