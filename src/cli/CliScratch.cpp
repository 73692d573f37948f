#include "cli/CliScratch.h"
#include "cli/CliErrors.h"
#include "cli/RawPath.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

CliScratch::CliScratch()
{
    const char* base = std::getenv ("TMPDIR");
    std::string name = (base != nullptr && *base == '/' && RawPath::isUtf8 (base) ? std::string (base) : std::string ("/tmp")) + "/vorla-chord-XXXXXX";
    if (::mkdtemp (name.data()) != nullptr)
        folder = name;
    else
        error = CliErrors::system (errno);
}

CliScratch::~CliScratch()
{
    if (! folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }
}

juce::File CliScratch::readable (const std::string& path)
{
    if (RawPath::isUtf8 (path))
        return juce::File (juce::String::fromUTF8 (path.c_str()));

    // Only the extension's letters: the readers pick the format by it first.
    std::string extension;
    const auto name = RawPath::nameOf (path);
    if (const auto dot = name.find_last_of ('.'); dot != std::string::npos && dot > 0)
        for (auto c : name.substr (dot))
            if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                extension += c;

    const auto link = fresh (extension.c_str());
    if (link == juce::File() || ::symlink (path.c_str(), link.getFullPathName().toRawUTF8()) != 0)
        return {};
    return link;
}

juce::File CliScratch::fresh (const char* extension)
{
    if (folder.empty())
        return {};
    return juce::File (juce::String::fromUTF8 (folder.c_str()) + "/" + juce::String (next++) + extension);
}
