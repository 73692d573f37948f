#include "cli/CliInputs.h"
#include "analysis/AudioFormats.h"
#include "cli/RawPath.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace CliInputs
{
    namespace
    {
        juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

        // std::filesystem on this system keeps paths as the bytes the kernel
        // gives, so nothing here decodes a name.
        struct Walk
        {
            std::vector<Input>& found;
            std::string prefix;   // the shard key of the folder walked: empty for a folder argument

            std::string key (const std::string& relative) const
            {
                return prefix.empty() ? relative : relative.empty() ? prefix : prefix + "/" + relative;
            }

            void folder (const fs::path& path, const std::string& relative)
            {
                std::error_code ec;
                fs::directory_iterator it (path, ec);
                if (ec)
                {
                    found.push_back ({ path.native(), relative, utf8 (ec.message()), -1, key (relative) });
                    return;
                }

                std::vector<std::string> names;
                for (const fs::directory_iterator end; it != end; it.increment (ec))
                {
                    if (ec)
                        break;
                    // filename() is a temporary: keep a copy of its bytes, not a reference.
                    const std::string name = it->path().filename().native();
                    if (! name.empty() && name[0] != '.')
                        names.push_back (name);
                }
                if (ec)
                    found.push_back ({ path.native(), relative, utf8 (ec.message()), -1, key (relative) });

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
                    else if (fs::is_regular_file (status) && isAudioName (name))
                    {
                        found.push_back ({ child.native(), relative, {}, -1, key (childRelative) });
                    }
                }
            }
        };
    }

    juce::String Input::shown() const
    {
        return RawPath::shown (path);
    }

    bool isAudioName (const std::string& fileName)
    {
        const auto dot = fileName.find_last_of ('.');
        if (dot == std::string::npos)
            return false;
        auto extension = fileName.substr (dot + 1);
        for (auto& c : extension)
            c = (char) (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (auto* known : AudioFormats::songExtensions)
            if (extension == known)
                return true;
        return false;
    }

    namespace
    {
        // The folder part of a relative manifest path, to mirror under --out;
        // empty for a name alone, an absolute path or one with ".." in it.
        std::string mirroredFolder (const std::string& written)
        {
            if (written.empty() || written[0] == '/')
                return {};
            std::string folder;
            size_t start = 0;
            while (true)
            {
                const auto slash = written.find ('/', start);
                if (slash == std::string::npos)
                    return folder;
                const auto part = written.substr (start, slash - start);
                start = slash + 1;
                if (part == "..")
                    return {};
                if (part.empty() || part == ".")
                    continue;
                folder = folder.empty() ? part : folder + "/" + part;
            }
        }

        // One argument or manifest entry: a file as it is, a folder as its
        // audio files, a missing path as its problem.
        void add (std::vector<Input>& all, const std::string& bytes, const std::string& key, bool keyIsFolderRoot)
        {
            const fs::path path (bytes);
            std::error_code ec;
            const auto status = fs::status (path, ec);
            if (ec || ! fs::exists (status))
            {
                const auto cause = ec ? ec : std::make_error_code (std::errc::no_such_file_or_directory);
                all.push_back ({ path.native(), {}, utf8 (cause.message()), -1, key });
            }
            else if (fs::is_directory (status))
            {
                const auto before = all.size();
                Walk { all, keyIsFolderRoot ? std::string() : key }.folder (path, {});
                if (all.size() == before)
                    all.push_back ({ path.native(), {}, juce::String::fromUTF8 ("目录中没有 WAV、AIFF、FLAC、MP3 或 M4A 文件"),
                                     -1, key });
            }
            else
            {
                all.push_back ({ path.native(), {}, {}, -1, key });
            }
        }
    }

    std::vector<Input> discover (const juce::Array<juce::File>& arguments, const std::vector<CliManifest::Entry>& manifest)
    {
        std::vector<Input> all;
        for (const auto& argument : arguments)
        {
            const auto bytes = RawPath::of (argument);
            add (all, bytes, RawPath::nameOf (bytes), true);
        }
        for (const auto& entry : manifest)
        {
            const auto before = all.size();
            if (entry.problem.isNotEmpty())
                all.push_back ({ entry.path, {}, entry.problem, -1, entry.written });
            else
                add (all, entry.path, entry.written, false);

            // Under --out a manifest's relative paths are mirrored as a
            // folder's are, so songs of the same name in different folders
            // keep apart; a path that climbs out ("..") or is absolute goes
            // to the top of the out folder rather than outside it.
            bool walked = false;
            for (auto i = before; i < all.size(); ++i)
                walked = walked || all[i].path != entry.path;
            const auto base = mirroredFolder (walked ? entry.written + "/" : entry.written);
            for (auto i = before; i < all.size(); ++i)
            {
                auto& relative = all[i].relativeFolder;
                relative = base.empty() ? relative : relative.empty() ? base : base + "/" + relative;
            }
        }

        // The same song reached twice (a file and its folder, a link beside
        // the file it points to) is analysed once, under the name found first.
        // A file is known by its device and inode, so hard links count too.
        std::map<std::pair<dev_t, ino_t>, int> seen;
        for (size_t i = 0; i < all.size(); ++i)
        {
            auto& input = all[i];
            struct stat s {};
            if (input.problem.isNotEmpty() || ::stat (input.path.c_str(), &s) != 0)
                continue;
            const auto [it, fresh] = seen.emplace (std::make_pair (s.st_dev, s.st_ino), (int) i);
            if (! fresh)
                input.sameFileAs = it->second;
        }
        return all;
    }
}
