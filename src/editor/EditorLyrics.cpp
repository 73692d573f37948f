#include "editor/ChordEditor.h"
#include "editor/EditorText.h"
#include "document/LyricMark.h"
#include "document/LyricsImport.h"

void ChordEditor::showLyrics (bool show)
{
    if (! show)
        applyLyrics();

    lyricsMode = show;
    table.setVisible (! show);
    for (auto* c : std::initializer_list<juce::Component*> { &lyricsEditor, &titleEditor, &artistEditor,
                                                             &saveLyricsButton, &markLyricButton, &importLyricsButton })
        c->setVisible (show);
}

void ChordEditor::applyLyrics()
{
    // While a job runs the typed text stays pending; the timer retries.
    if (engine.analysing)
        return;

    auto copy = engine.document();
    if (copy.duration <= 0)
        return;

    if (lyricsDirty)
        copy.lyrics = ChordDocument::parseLyrics (lyricsEditor.getText(), copy.duration);
    else if (! metaDirty)
        return;

    if (metaDirty)
    {
        copy.title = titleEditor.getText();
        copy.artist = artistEditor.getText();
    }

    lyricsDirty = false;
    metaDirty = false;
    lyricsUnsaved = true;
    engine.replace (copy, true);
    engine.setMessage (utf8 ("歌词已修改，点击“保存歌词”写入本机。"));
}

void ChordEditor::flushLyrics()
{
    applyLyrics();
}

void ChordEditor::prepareLyricCues()
{
    lyricCues.clear();

    std::vector<LyricLine> lines;
    for (const auto& line : documentCopy.lyrics)
        if (line.text.trim().isNotEmpty())
            lines.push_back (line);

    const int n = (int) lines.size();
    const double D = documentCopy.duration;
    const bool anyTimed = std::any_of (lines.begin(), lines.end(), [] (const LyricLine& l) { return l.start >= 0; });

    // The nearest timed line before and after each line, found in one pass
    // each way: a long run of untimed lines costs no more than its length.
    std::vector<int> before ((size_t) n, -1), after ((size_t) n, n);
    for (int j = 0, last = -1; j < n; ++j)
    {
        before[(size_t) j] = last;
        if (lines[(size_t) j].start >= 0)
            last = j;
    }
    for (int j = n - 1, next = n; j >= 0; --j)
    {
        after[(size_t) j] = next;
        if (lines[(size_t) j].start >= 0)
            next = j;
    }

    lyricCues.reserve ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        const auto& line = lines[(size_t) j];
        double p = line.start;
        if (line.start < 0)
        {
            if (! anyTimed)
            {
                p = j * D / n;
            }
            else
            {
                // Untimed lines are spread evenly between the marks around them.
                const int a = juce::jmax (before[(size_t) j], 0), k = after[(size_t) j];
                const double b = before[(size_t) j] >= 0 ? lines[(size_t) a].start : 0.0;
                const double c = k < n ? lines[(size_t) k].start : D;
                const double divisor = (k - a) < 2 ? 1.0 : (double) (k - a);
                p = c >= b ? b + (j - a) * (c - b) / divisor : b;
            }
        }
        lyricCues.push_back ({ juce::jlimit (0.0, juce::jmax (0.0, D), p), D, line.text, line.start < 0 });
    }

    std::stable_sort (lyricCues.begin(), lyricCues.end(),
                      [] (const LyricCue& x, const LyricCue& y) { return x.start < y.start; });
    for (size_t i = 0; i + 1 < lyricCues.size(); ++i)
        lyricCues[i].end = lyricCues[i + 1].start;
}

// Pressing the button again on a marked line re-times it instead of
// stacking a second mark in front of the first. Only a time mark is
// replaced: a bracket such as "[副歌]" is the user's text and stays.
void ChordEditor::markLyric()
{
    const auto text = lyricsEditor.getText();
    const int caret = juce::jlimit (0, text.length(), lyricsEditor.getCaretPosition());
    const auto before = text.substring (0, caret);
    const int lineStart = juce::jmax (before.lastIndexOfChar ('\n'), before.lastIndexOfChar ('\r')) + 1;
    const int lineEnd = [&]
    {
        const int n = text.indexOfAnyOf ("\r\n", lineStart);
        return n < 0 ? text.length() : n;
    }();

    const auto line = text.substring (lineStart, lineEnd);
    const int close = line.indexOfChar (']');
    const bool marked = line.startsWithChar ('[') && close > 0 && close < 15
                        && LyricMark::read (line.substring (1, close)).has_value();

    if (marked)
        lyricsEditor.setHighlightedRegion ({ lineStart, lineStart + close + 1 });
    else
        lyricsEditor.setCaretPosition (lineStart);

    const double t = juce::jmax (0.0, current());
    lyricsEditor.insertTextAtCaret ("[" + ChordDocument::timeText (t) + "]");

    // The field announces its change later, from the message loop; the
    // lyrics must count as typed before they are applied now.
    lyricsDirty = true;
    applyLyrics();
}

void ChordEditor::importLyrics()
{
    chooser = std::make_unique<juce::FileChooser> (utf8 ("导入UTF-8歌词"), juce::File(), "*.txt;*.lrc");
    juce::Component::SafePointer<ChordEditor> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& chosen)
                          {
                              const auto file = chosen.getResult();
                              if (safe != nullptr && file.existsAsFile())
                                  safe->importLyricsFrom (file);
                          });
}

// The file is read in the encoding it was saved in (UTF-8, GB18030,
// UTF-16…); a file that is no text, or whose encoding cannot be told or does
// not decode, leaves the lyrics as they are and the status line says why.
void ChordEditor::importLyricsFrom (const juce::File& file)
{
    const auto imported = LyricsImport::read (file);
    if (imported.outcome != LyricsImport::Outcome::ok)
    {
        engine.setMessage (LyricsImport::message (imported));
        return;
    }

    // The fields announce their changes later, from the message loop; what is
    // imported counts as typed now, so it is applied in one step.
    if (imported.title.isNotEmpty() || imported.artist.isNotEmpty())
    {
        if (imported.title.isNotEmpty())
            titleEditor.setText (imported.title, juce::sendNotification);
        if (imported.artist.isNotEmpty())
            artistEditor.setText (imported.artist, juce::sendNotification);
        metaDirty = true;
    }
    lyricsEditor.setText (imported.lyrics, juce::sendNotification);
    lyricsDirty = true;
    applyLyrics();
}

void ChordEditor::saveLyricsNow()
{
    if (engine.analysing || engine.capturing())
    {
        engine.setMessage (utf8 ("请等待分析或捕获结束后保存歌词。"));
        return;
    }

    savedBadgeUntil = 0;
    lyricsUnsaved = true;
    saveLyricsButton.setButtonText (utf8 ("保存歌词 *"));
    applyLyrics();

    // The engine says what went wrong in its own message.
    if (! engine.saveLyricDraft())
        return;

    lyricsUnsaved = false;
    savedBadgeUntil = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    saveLyricsButton.setButtonText (utf8 ("歌词已保存 ✓"));
    saveLyricsButton.setTooltip (engine.lyricDraftFile().getFullPathName());
    engine.setMessage (utf8 ("歌词已保存到本机。分析存档可用“保存分析”另存。"));
    updateStatusLine();
}
