/*
 * Maps each input to a folder and a stem, from which the output paths are formed by adding an
 * extension per kind. Planning covers the whole input list at once, so that two songs aiming at
 * the same paths are noticed. Modification times then decide which outputs need writing.
 */
#include "app/BatchOutputs.h"
#include "document/UserPath.h"

#include <map>
#include <sys/stat.h>

namespace BatchOutputs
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
            case kindCount: break;
        }
        return "";
    }

    juce::File Target::file (Kind kind) const
    {
        return UserPath::child (folder, stem + extension (kind));
    }

    std::vector<Target> plan (const std::vector<BatchInputs::Input>& inputs, const juce::File& outFolder)
    {
        std::vector<Target> targets;
        std::map<juce::String, int> claimed;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto& input = inputs[i];
            Target t;
            t.stem = input.file.getFileNameWithoutExtension();
            if (outFolder == juce::File())
                t.folder = input.file.getParentDirectory();
            else
                t.folder = input.relativeFolder.isEmpty() ? outFolder : UserPath::resolve (outFolder, input.relativeFolder);

            if (input.problem.isEmpty())
            {
                const auto key = t.folder.getFullPathName() + "/" + t.stem;
                // emplace keeps the first claim, so later duplicates point to the earliest input,
                // not to each other: a.wav, a.mp3 and a.flac in one folder get -1, 0 and 0.
                const auto [it, fresh] = claimed.emplace (key, (int) i);
                if (! fresh)
                    t.sameAs = it->second;
            }
            targets.push_back (t);
        }
        return targets;
    }

    Stamp stamp (const juce::File& file)
    {
        struct stat s {};
        // Whatever makes stat fail, the file counts as missing and its output will be written.
        if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0)
            return {};
        return { true, (std::int64_t) s.st_mtim.tv_sec * 1000000000 + s.st_mtim.tv_nsec };
    }

    std::vector<bool> toWrite (std::int64_t inputModified, const std::vector<Stamp>& outputs, bool force)
    {
        std::vector<bool> write;
        // Equal times count as up to date; the input must be strictly newer to cause a rewrite.
        for (const auto& out : outputs)
            write.push_back (force || ! out.exists || inputModified > out.modified);
        return write;
    }
}
