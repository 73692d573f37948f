#include "editor/ChordEditor.h"
#include "editor/EditorText.h"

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
                int a = 0, k = n;
                double b = 0, c = D;
                for (int i = j - 1; i >= 0; --i)
                    if (lines[(size_t) i].start >= 0) { a = i; b = lines[(size_t) i].start; break; }
                for (int i = j + 1; i < n; ++i)
                    if (lines[(size_t) i].start >= 0) { k = i; c = lines[(size_t) i].start; break; }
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

// Marking, importing and saving lyrics are not wired yet: they change nothing.
void ChordEditor::markLyric() {}
void ChordEditor::importLyrics() {}
void ChordEditor::saveLyricsNow() {}
