/*
 * Works out each song's output paths and which outputs need rewriting. plan() returns one target
 * per input, at the same index, so a target's sameAs can be used to index either list. toWrite()
 * compares modification times in the form stamp() returns, plus one flag per output saying whether
 * its options still match; it reads nothing from disk itself. madeWith() gives the text form of
 * those options.
 */
#include "cli/CliOutputs.h"
#include "cli/RawPath.h"

#include <map>
#include <sys/stat.h>

namespace CliOutputs
{
    const char* extension (Kind kind)
    {
        switch (kind)
        {
            case analysis: return ".vchord";
            case midi:     return ".mid";
            case pdf:      return ".pdf";
            case lab:      return ".lab";
            case chordpro: return ".cho";
            case json:     return ".json";
            case beats:    return ".beats";
            case kindCount: break;
        }
        return "";
    }

    std::string Target::name (Kind kind) const
    {
        return stem + extension (kind);
    }

    std::string Target::path (Kind kind) const
    {
        return RawPath::join (folder, name (kind));
    }

    std::vector<Target> plan (const std::vector<CliInputs::Input>& inputs, const juce::File& outFolder)
    {
        std::vector<Target> targets;
        std::map<std::string, int> claimed;
        const auto out = outFolder == juce::File() ? std::string() : RawPath::of (outFolder);
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto& input = inputs[i];
            Target t;
            t.stem = RawPath::stemOf (RawPath::nameOf (input.path));
            if (out.empty())
                t.folder = RawPath::folderOf (input.path);
            else
                t.folder = input.relativeFolder.empty() ? out : RawPath::join (out, input.relativeFolder);

            if (input.problem.isEmpty() && input.sameFileAs < 0)
            {
                // The key has no extension, so a.mp3 and a.wav bound for one folder collide.
                // emplace keeps the first entry: if inputs 0, 2 and 5 share a key, both 2 and 5
                // get sameAs 0, never a chain.
                const auto [it, fresh] = claimed.emplace (RawPath::join (t.folder, t.stem), (int) i);
                if (! fresh)
                    t.sameAs = it->second;
            }
            targets.push_back (t);
        }
        return targets;
    }

    Stamp stamp (const std::string& path)
    {
        struct stat s {};
        // Any failure of stat, not just a missing file, gives exists = false, which toWrite()
        // answers with a write.
        if (::stat (path.c_str(), &s) != 0)
            return {};
        return { true, (std::int64_t) s.st_mtim.tv_sec * 1000000000 + s.st_mtim.tv_nsec };
    }

    juce::String madeWith (Kind kind, int transpose, int capo, bool simplify, const char* diagrams)
    {
        if (kind == beats)
            return {};
        // With transpose 2, capo 3, simplify and guitar, the PDF gives "transpose=2 capo=3
        // simplify diagrams=guitar" and the .lab "transpose=2 simplify".
        auto text = "transpose=" + juce::String (transpose);
        if (kind != lab && kind != midi)
            text << " capo=" << capo;
        if (simplify && kind != analysis)
            text << " simplify";
        if (diagrams != nullptr && kind == pdf)
            text << " diagrams=" << diagrams;
        return text;
    }

    std::vector<bool> toWrite (std::int64_t inputModified, const std::vector<Stamp>& outputs,
                               const std::vector<bool>& sameOptions, bool force)
    {
        std::vector<bool> write;
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            const auto& out = outputs[i];
            // An output with no entry in sameOptions counts as made with other options. Equal
            // times count as up to date, since only a strictly newer input forces a write.
            const bool same = i < sameOptions.size() && sameOptions[i];
            write.push_back (force || ! out.exists || inputModified > out.modified || ! same);
        }
        return write;
    }
}
