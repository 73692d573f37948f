/*
 * Links the key box, grid offset and tempo controls to the engine, and watches the parameters that
 * change what the chart shows. User choices are written to the engine, and showKey() brings a
 * stored key back to the box. showKeySummary() and checkParameterChange() run on each timer tick
 * and return early unless their remembered values differ.
 */
#include "editor/ChordEditor.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"
#include "editor/EditorText.h"

void ChordEditor::showKey()
{
    int id = 1;
    if (Harmony::keyChosen (documentCopy))
    {
        const auto key = ChordSymbol::parse (documentCopy.keyOverride);
        // Id 1 stands for no chosen key; higher ids pair major and minor per root. Root 9 with "m"
        // gives 2 * 9 + 2 + 1 = 21, and keyChosen() undoes it: (21 - 2) / 2 = 9, and odd means
        // minor.
        if (key.root >= 0)
            id = 2 * key.root + 2 + (key.quality == "m" ? 1 : 0);
    }
    keyBox.setSelectedId (id, juce::dontSendNotification);
}

void ChordEditor::keyChosen()
{
    const int id = keyBox.getSelectedId();
    juce::String key;
    if (id > 1)
    {
        ChordSymbol chord;
        chord.root = (id - 2) / 2;
        chord.quality = (id % 2 == 1) ? "m" : "";
        key = chord.name();
    }
    engine.setKey (key);
}

void ChordEditor::gridOffsetEdited()
{
    auto copy = engine.document();
    // In a song of 180 s, 200 becomes 180 and -1 becomes 0; text that is no number reads as 0.
    const auto value = juce::jlimit (0.0, juce::jmax (0.0, copy.duration), gridOffsetField.getText().getDoubleValue());
    if (std::abs (value - copy.gridOffset) > 0.0001)
    {
        copy.gridOffset = value;
        engine.replace (copy, true);
    }
    // The field shows what is stored, also when the typed text changed nothing
    // (".." or the same value again) and no refresh follows.
    gridOffsetField.setText (juce::String (copy.gridOffset, 3), juce::dontSendNotification);
}

void ChordEditor::adoptDetectedTempo()
{
    auto copy = engine.document();
    if (copy.detectedBpm <= 0 || engine.analysing)
        return;
    // The button's state was judged from documentCopy, so the tempo map test is repeated on the
    // current document.
    if (copy.captured && ! copy.tempo.isEmpty())
        return;

    engine.setParameterValue ("bpm", (float) copy.detectedBpm);
    copy.bpm = copy.detectedBpm;
    engine.replace (copy, true);
    engine.setMessage (utf8 ("已采用 ") + juce::String (copy.detectedBpm, 1)
                       + utf8 (" BPM 用于MIDI导出；原音频播放速度保持。"));
}

void ChordEditor::showKeySummary()
{
    const int transpose = (int) engine.parameterValue ("transpose");
    const int capo = (int) engine.parameterValue ("capo");
    // Uses seenRevision, not engine.revision, because the summary is built from documentCopy,
    // which is as old as that number.
    const auto basis = juce::String (seenRevision) + "/" + juce::String (transpose) + "/" + juce::String (capo);
    if (basis == shownKeyFor)
        return;
    shownKeyFor = basis;

    // The document as the chart shows it: the current transpose and capo.
    auto chart = documentCopy;
    chart.capoFret = capo;
    chart.displayTranspose = transpose;

    const bool chosen = Harmony::keyChosen (chart);
    const auto key = Harmony::songKey (chart);
    keyLabel.setText (utf8 (chosen ? "原调 " : "推测原调 ") + (key.isNotEmpty() ? key : utf8 ("待确认")),
                      juce::dontSendNotification);
    summaryLabel.setText (Harmony::summary (chart, transpose), juce::dontSendNotification);
}

void ChordEditor::checkParameterChange()
{
    const int transpose = (int) engine.parameterValue ("transpose");
    const int capo = (int) engine.parameterValue ("capo");
    const bool follow = engine.parameterValue ("previewPitch") > 0.5f;
    const bool simplify = engine.parameterValue ("simplify") > 0.5f;
    if (transpose == lastTranspose && capo == lastCapo && follow == lastFollowPitch && simplify == lastSimplify)
        return;

    lastTranspose = transpose;
    lastCapo = capo;
    lastFollowPitch = follow;
    lastSimplify = simplify;
    engine.storeCurrent();
    // Makes the next tick call refresh(). The last values are stored above, so one change is
    // counted once.
    ++engine.revision;
    library.refresh();
    table.repaint();
    timeline.repaint();
}
