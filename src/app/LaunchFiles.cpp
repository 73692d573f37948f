/*
 * Splits a command line into files, all or nothing: one token that is no existing file empties the
 * result.
 */
#include "app/LaunchFiles.h"
#include "document/UserPath.h"

namespace LaunchFiles
{
    juce::StringArray several (const juce::String& commandLine, const juce::File& base)
    {
        const auto tokens = juce::StringArray::fromTokens (commandLine, true);
        if (tokens.size() < 2)
            return {};

        // Tried both as typed and with the tokens joined by single spaces, so uneven spacing
        // between pieces still finds the one path.
        for (const auto& whole : { commandLine.trim().unquoted(), tokens.joinIntoString (" ").unquoted() })
            if (UserPath::resolve (base, whole).exists())
                return {};

        juce::StringArray files;
        for (const auto& token : tokens)
        {
            const auto file = UserPath::resolve (base, token.unquoted());
            if (! file.existsAsFile())
                return {};
            files.add (file.getFullPathName());
        }
        return files;
    }
}
