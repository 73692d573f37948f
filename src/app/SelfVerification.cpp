/*
 * Supplies the steps of an unattended run: prepare fills the engine and starts playback, two
 * predicates judge the readings taken later, and the rest formats and stores the evidence. Nothing
 * here waits or keeps state between calls; the caller does the timing and passes in what it
 * measured. Report lines are built separately, so the phase lines can be collected as the run
 * proceeds and then placed inside the final text.
 */
#include "app/SelfVerification.h"

#include "document/SafeXml.h"
#include "document/UserPath.h"
#include "editor/ChordEditor.h"
#include "engine/ChordProcessor.h"

#include <locale>
#include <sstream>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The report is read by scripts: a point as the decimal separator
    // whatever locale the desktop runs in.
    juce::String fixed (double value, int decimals)
    {
        // A stream with its own classic locale leaves the process-wide locale alone; fixed (8.5,
        // 3) gives "8.500".
        std::ostringstream out;
        out.imbue (std::locale::classic());
        out.setf (std::ios::fixed);
        out.precision (decimals);
        out << value;
        return out.str();
    }

    const char* const lineEnd = "\r\n";

    const char* const demoLyrics =
        "[00:00.00]从声音出发，记录每一次灵感\n"
        "[00:04.00]让旋律成为可以继续制作的作品\n"
        "[00:08.00]跟随原曲，试听并校对和弦\n"
        "[00:12.00]把音乐带回自己的现场\n"
        "以下为未标记时间的歌词与练习备注。\n";

    constexpr double demoLyricsBound = 16.0;
    constexpr int practiceNotes = 22;
}

namespace SelfVerification
{
    ChordDocument demoDocument (ChordDocument analysis, const juce::File& audio)
    {
        analysis.source = audio.getFullPathName();
        analysis.title = utf8 ("VORLA 和弦与歌词示例");
        analysis.artist = utf8 ("中文排版 / 音频练习");
        analysis.lyrics = ChordDocument::parseLyrics (utf8 (demoLyrics), demoLyricsBound);

        // A start of -1 marks a line as untimed, so the chart lists these notes after the chords.
        // The number at the end makes each one distinct.
        for (int n = 1; n <= practiceNotes; ++n)
            analysis.lyrics.add ({ -1.0, utf8 ("练习备注：放慢脚步，听清和声变化，再记录自己的演奏。") + juce::String (n) });

        return analysis;
    }

    bool prepare (const juce::File& folder, ChordProcessor& engine, ChordEditor& editor)
    {
        // A folder that cannot be made shows up as pictures and a report that
        // are missing; the checks below still decide the exit status.
        folder.createDirectory();

        const auto audio = UserPath::child (folder, referenceAudioName);
        // A failed load is only remembered: zooming, seeking and starting playback still follow,
        // and the caller gets the result at the end.
        const bool loaded = engine.loadAudio (audio);

        // An analysis that is not XML, or XML that holds no song (no
        // duration), would leave nothing to play along: the run goes on
        // without the demo content instead.
        const auto analysisFile = UserPath::child (folder, referenceAnalysisName);
        if (analysisFile.existsAsFile())
            if (auto xml = SafeXml::parse (analysisFile))
            {
                auto analysis = ChordDocument::load (juce::ValueTree::fromXml (*xml));
                if (analysis.duration > 0)
                    engine.replace (demoDocument (std::move (analysis), audio), true);
            }

        // The position is set before playback starts, so the run begins at playTime and not at the
        // song's opening.
        editor.zoomTo (zoom);
        engine.seek (playTime);
        engine.preview (true);
        return loaded;
    }

    bool phaseOnePassed (const PhaseOne& seen, double startedAt)
    {
        // All four must hold. With a start at 8.0 the position must have passed 8.5; 36 frames
        // over one 1800 ms step is 20 a second. A view still starting at 0 means it never followed
        // the playhead.
        return seen.callbacks >= 21
            && seen.position > startedAt + 0.5
            && seen.viewStart > 0
            && seen.frames >= 36;
    }

    bool phaseTwoPassed (double position, bool playing)
    {
        // The upper end has 0.05 s of slack for a reading taken just as the loop turns back: 10.04
        // passes, 10.05 does not.
        return playing && position >= loopStart && position < loopEnd + 0.05;
    }

    juce::String phaseOneLine (const PhaseOne& seen)
    {
        return "Phase 1: position=" + fixed (seen.position, 3) + " viewStart=" + fixed (seen.viewStart, 6)
             + " frames=" + juce::String (seen.frames) + " callbacks=" + juce::String (seen.callbacks) + lineEnd;
    }

    juce::String phaseTwoLine (double position, int frames)
    {
        return "Phase 2: position=" + fixed (position, 3) + " frames=" + juce::String (frames) + lineEnd;
    }

    // The verdict stands alone on the first line, so a script need read no further. The phase
    // lines bring their own line ends and are inserted as they are.
    juce::String reportText (bool passed, const juce::String& phaseLines, int callbacks, int frames,
                             double slowestFrameMs)
    {
        return juce::String (passed ? "PASS" : "FAIL") + lineEnd
             + phaseLines
             + "Audio callback blocks: " + juce::String (callbacks) + lineEnd
             + "Playback + precise follow + A/B loop + display frames: " + juce::String (frames)
             + " / max animation work ms: " + fixed (slowestFrameMs, 3) + lineEnd;
    }

    bool writeReport (const juce::File& folder, const juce::String& text)
    {
        // The null line ending makes JUCE write the text unchanged, keeping the CR LF already in
        // it.
        return UserPath::child (folder, reportName).replaceWithText (text, false, false, nullptr);
    }

    bool savePicture (juce::Component& component, const juce::File& file, float scale)
    {
        // Taken before any file is opened. The scale multiplies the pixel size: 800x600 bounds at
        // 2 give a 1600x1200 picture.
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);

        // Written beside the target and moved over it, so an older picture is
        // replaced whole or not at all.
        juce::TemporaryFile temporary (file);
        {
            // The inner block closes the stream before the move below. An early return leaves the
            // target untouched, and the temporary file is deleted by its destructor.
            juce::FileOutputStream out (temporary.getFile());
            if (! out.openedOk())
                return false;
            juce::PNGImageFormat png;
            if (! png.writeImageToStream (image, out))
                return false;
            // Buffered bytes may fail only when they reach the disk, so the status is read after
            // the flush.
            out.flush();
            if (out.getStatus().failed())
                return false;
        }
        return temporary.overwriteTargetFileWithTemporary();
    }

    int showLyricsPanel (juce::Component& editor)
    {
        // Gathered first: a click handler may change the editor's children.
        juce::Array<juce::Component::SafePointer<juce::TextButton>> buttons;
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == utf8 ("歌词编辑"))
                    buttons.add (button);

        // Counts handlers actually run: a button deleted by an earlier click, or one without a
        // handler, is passed over.
        int clicked = 0;
        for (auto& button : buttons)
            if (button != nullptr && button->onClick != nullptr)
            {
                button->onClick();
                ++clicked;
            }
        return clicked;
    }
}
