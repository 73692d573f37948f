#include "engine/ChordProcessor.h"

#include "document/DocumentFile.h"

// Lyric drafts: a full analysis file per song, kept in the user's
// application-data folder and written on request. Nothing here reads them.

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // One file per song, by audio path and length, so later saves overwrite it.
    juce::File draftFileFor (const ChordDocument& document)
    {
        const auto key = document.source + "|" + juce::String (document.duration, 3);
        return ChordProcessor::lyricDraftFolder()
            .getChildFile (juce::String::toHexString (key.hashCode64()) + DocumentFile::extension);
    }
}

juce::File ChordProcessor::lyricDraftFolder()
{
    // macOS keeps it in "Application Support/VORLA"; the Linux counterpart is
    // ~/.config/VORLA, beside the settings file.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("VORLA/Chord/LyricDrafts");
}

juce::File ChordProcessor::lyricDraftFile() const
{
    return draftFileFor (document());
}

bool ChordProcessor::saveLyricDraft()
{
    auto copy = document();
    if (! (copy.duration > 0.0))
    {
        setMessage (utf8 ("请先导入音频，再保存歌词。"));
        return false;
    }

    if (! lyricDraftFolder().createDirectory())
    {
        setMessage (utf8 ("歌词保存失败：无法创建本机保存目录。"));
        return false;
    }

    const auto file = draftFileFor (copy);
    copy.bpm = parameterValue ("bpm");
    auto tree = copy.save();
    tree.setProperty ("savedAt", juce::Time::getCurrentTime().toISO8601 (true), nullptr);

    // Through a temporary sibling: a full disk leaves the previous draft whole.
    if (! DocumentFile::write (tree, file))
    {
        setMessage (utf8 ("歌词保存失败：无法写入本机文件，请检查磁盘空间。"));
        return false;
    }

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    if (onSaveSession && ! onSaveSession())
    {
        setMessage (utf8 ("歌词已写入本机，但最近会话保存失败。"));
        return false;
    }
    return true;
}
