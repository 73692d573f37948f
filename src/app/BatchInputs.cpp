/*
 * Expands file and folder arguments into one flat list, each entry either a song or a path with
 * the reason it cannot be used. A recursive walk appends a folder's songs to the same list that
 * takes the file arguments, so argument order is kept. A last pass drops songs whose resolved path
 * was already seen. File system errors reported through error codes become entries, so one bad
 * path does not hide the rest.
 */
#include "app/BatchInputs.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace BatchInputs
{
    namespace
    {
        juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

        struct Walk
        {
            std::vector<Input>& found;
            const juce::File& root;

            // `relative` is the path from the folder argument down to `path`, empty at the top. A
            // folder that cannot be opened adds one problem entry and returns, so its siblings are
            // still searched.
            void folder (const fs::path& path, const std::string& relative)
            {
                std::error_code ec;
                fs::directory_iterator it (path, ec);
                if (ec)
                {
                    found.push_back ({ juce::File (utf8 (path.string())), utf8 (relative), utf8 (ec.message()) });
                    return;
                }

                // Names are collected first because the iterator promises no order, and sorting
                // needs the complete list before a child is entered.
                std::vector<std::string> names;
                for (const fs::directory_iterator end; it != end; it.increment (ec))
                {
                    if (ec)
                        break;
                    const auto name = it->path().filename().string();
                    if (! name.empty() && name[0] != '.')
                        names.push_back (name);
                }
                // A failed increment ends the loop with `ec` set. Names read before that are still
                // processed below, so such a folder can yield both a problem and songs.
                if (ec)
                    found.push_back ({ juce::File (utf8 (path.string())), utf8 (relative), utf8 (ec.message()) });

                // Byte order: the same on every machine and in every locale.
                std::sort (names.begin(), names.end());
                for (const auto& name : names)
                {
                    const auto child = path / name;
                    const auto childRelative = relative.empty() ? name : relative + "/" + name;
                    std::error_code statError;
                    const auto status = fs::status (child, statError);   // follows links to files and folders
                    if (fs::is_directory (status))
                    {
                        // A link to a folder could lead back up the tree.
                        if (! fs::is_symlink (fs::symlink_status (child, statError)))
                            folder (child, childRelative);
                    }
                    else if (fs::is_regular_file (status) && isAudioName (utf8 (name)))
                    {
                        // Stores the containing folder, not the song's own path: for a/b/x.wav
                        // under the argument, `relative` is "a/b".
                        found.push_back ({ juce::File (utf8 (child.string())), utf8 (relative), {} });
                    }
                }
            }
        };
    }

    bool isAudioName (const juce::String& fileName)
    {
        const auto extension = fileName.fromLastOccurrenceOf (".", false, false).toLowerCase();
        // Without a dot fromLastOccurrenceOf returns the whole name, so a file called just "wav"
        // would match the list below.
        if (! fileName.containsChar ('.'))
            return false;
        for (auto* known : { "wav", "aif", "aiff", "flac", "mp3", "m4a" })
            if (extension == known)
                return true;
        return false;
    }

    std::vector<Input> discover (const juce::Array<juce::File>& arguments)
    {
        std::vector<Input> all;
        for (const auto& argument : arguments)
        {
            const fs::path path (argument.getFullPathName().toStdString());
            std::error_code ec;
            const auto status = fs::status (path, ec);
            if (ec || ! fs::exists (status))
            {
                const auto cause = ec ? ec : std::make_error_code (std::errc::no_such_file_or_directory);
                all.push_back ({ argument, {}, utf8 (cause.message()) });
            }
            else if (fs::is_directory (status))
            {
                // An unreadable folder has already added its own entry, so the message below
                // appears only when the walk added nothing.
                const auto before = all.size();
                Walk { all, argument }.folder (path, {});
                if (all.size() == before)
                    all.push_back ({ argument, {}, juce::String::fromUTF8 ("目录中没有 WAV、AIFF、FLAC、MP3 或 M4A 文件") });
            }
            else
            {
                all.push_back ({ argument, {}, {} });
            }
        }

        // The same song named twice (a file and its folder, or two spellings)
        // would only be analysed twice and collide with itself.
        std::vector<Input> unique;
        std::set<std::string> seen;
        for (auto& input : all)
        {
            std::error_code ec;
            auto key = fs::weakly_canonical (fs::path (input.file.getFullPathName().toStdString()), ec).string();
            if (ec)
                key = input.file.getFullPathName().toStdString();
            // Problem entries are kept and, as || stops early, leave no key in `seen`. Among songs
            // the first mention wins, and its `relativeFolder` with it.
            if (input.problem.isNotEmpty() || seen.insert (key).second)
                unique.push_back (std::move (input));
        }
        return unique;
    }
}
