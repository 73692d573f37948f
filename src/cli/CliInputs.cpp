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
        // The inputs found so far, and the file each one is (device and
        // inode, from the one stat that found it), so that a song reached
        // twice is known without asking the file system again.
        struct Found
        {
            std::vector<Input> inputs;
            std::vector<std::pair<dev_t, ino_t>> files;   // {0, 0} for an input with a problem

            void add (Input input, const struct stat* file)
            {
                inputs.push_back (std::move (input));
                files.emplace_back (file != nullptr ? file->st_dev : 0, file != nullptr ? file->st_ino : 0);
            }
        };

        struct Walk
        {
            Found& found;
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
                    found.add ({ path.native(), relative, utf8 (ec.message()), -1, key (relative) }, nullptr);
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
                    found.add ({ path.native(), relative, utf8 (ec.message()), -1, key (relative) }, nullptr);

                // Byte order: the same on every machine and in every locale.
                std::sort (names.begin(), names.end());
                for (const auto& name : names)
                {
                    const auto child = path / name;
                    const auto childRelative = relative.empty() ? name : relative + "/" + name;
                    struct stat file {};
                    if (::stat (child.c_str(), &file) != 0)   // follows links to files and folders
                        continue;
                    if (S_ISDIR (file.st_mode))
                    {
                        // A link to a folder could lead back up the tree.
                        std::error_code statError;
                        if (! fs::is_symlink (fs::symlink_status (child, statError)))
                            folder (child, childRelative);
                    }
                    else if (S_ISREG (file.st_mode) && isAudioName (name))
                    {
                        found.add ({ child.native(), relative, {}, -1, key (childRelative) }, &file);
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
        void add (Found& found, const std::string& bytes, const std::string& key, bool keyIsFolderRoot)
        {
            struct stat file {};
            if (::stat (bytes.c_str(), &file) != 0)
            {
                found.add ({ bytes, {}, utf8 (std::error_code (errno, std::generic_category()).message()), -1, key }, nullptr);
            }
            else if (S_ISDIR (file.st_mode))
            {
                const auto before = found.inputs.size();
                Walk { found, keyIsFolderRoot ? std::string() : key }.folder (fs::path (bytes), {});
                if (found.inputs.size() == before)
                    found.add ({ bytes, {}, juce::String::fromUTF8 ("目录中没有 WAV、AIFF、FLAC、MP3 或 M4A 文件"), -1, key },
                               nullptr);
            }
            else
            {
                found.add ({ bytes, {}, {}, -1, key }, &file);
            }
        }
    }

    std::vector<Input> discover (const juce::Array<juce::File>& arguments, const std::vector<CliManifest::Entry>& manifest)
    {
        Found found;
        found.inputs.reserve ((size_t) arguments.size() + manifest.size());
        found.files.reserve ((size_t) arguments.size() + manifest.size());
        auto& all = found.inputs;
        for (const auto& argument : arguments)
        {
            const auto bytes = RawPath::of (argument);
            add (found, bytes, RawPath::nameOf (bytes), true);
        }
        for (const auto& entry : manifest)
        {
            const auto before = all.size();
            if (entry.problem.isNotEmpty())
                found.add ({ entry.path, {}, entry.problem, -1, entry.written }, nullptr);
            else
                add (found, entry.path, entry.written, false);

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
            if (all[i].problem.isNotEmpty() || found.files[i] == std::make_pair ((dev_t) 0, (ino_t) 0))
                continue;
            const auto [it, fresh] = seen.emplace (found.files[i], (int) i);
            if (! fresh)
                all[i].sameFileAs = it->second;
        }
        return std::move (found.inputs);
    }
}
