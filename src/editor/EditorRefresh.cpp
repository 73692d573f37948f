/*
 * Keeps the editor's controls in step with the engine by polling. A timer tick calls the engine's
 * service(), compares engine.revision with seenRevision and, when they differ, has refresh() take
 * a new documentCopy and fill the fields, table and selection from it. The tick then recomputes
 * enabled states and the status line from that copy and from live engine flags. Dirty flags and
 * keyboard focus keep refresh() away from text the user is still typing.
 */
#include "editor/ChordEditor.h"
#include "analysis/AudioFormats.h"
#include "document/ChordSymbol.h"
#include "document/Harmony.h"
#include "editor/EditorText.h"

bool ChordEditor::idle() const
{
    return ! engine.analysing && ! engine.batchRunning;
}

// Answers from documentCopy, so it changes with refresh(), whereas idle() reads the engine's flags
// live.
bool ChordEditor::hasAudio() const
{
    return documentCopy.duration > 0;
}

void ChordEditor::refresh()
{
    library.refresh();

    // A fresh import holds one unedited "N" placeholder; once an analysis
    // replaces it, the first real chord should be selected for the user.
    const bool placeholder = documentCopy.chords.size() == 1 && documentCopy.chords.getReference (0).label == "N"
                             && ! documentCopy.chords.getReference (0).edited;
    const bool pickRow = selectedRow < 0 || placeholder;

    // Both tests above look at the outgoing document, so they have to run before this line
    // replaces it.
    documentCopy = engine.document();
    prepareLyricCues();
    seenRevision = engine.revision;

    showKey();

    // Text from the engine would wipe out typing in progress: lyricsDirty covers edits not yet
    // applied, the focus test a caret resting in the field. settingLyrics is up only around
    // setText, marking that change as the program's own.
    if (! lyricsDirty && ! lyricsEditor.hasKeyboardFocus (true))
    {
        settingLyrics = true;
        lyricsEditor.setText (documentCopy.lyricText(), juce::dontSendNotification);
        settingLyrics = false;
    }
    if (! metaDirty && ! titleEditor.hasKeyboardFocus (true))
        titleEditor.setText (documentCopy.title, juce::dontSendNotification);
    if (! metaDirty && ! artistEditor.hasKeyboardFocus (true))
        artistEditor.setText (documentCopy.artist, juce::dontSendNotification);

    if (documentCopy.source != thumbnailPath)
    {
        // Stored before the file is opened, so a missing or unreadable file is not tried again at
        // each refresh; the cleared thumbnail then stays empty.
        thumbnailPath = documentCopy.source;
        thumbnail.clear();
        // Through the application's own opener, which refuses damaged headers
        // that would make a framework reader misbehave on the thumbnail's thread.
        const auto file = juce::File::isAbsolutePath (thumbnailPath) ? juce::File (thumbnailPath) : juce::File();
        // The key mixes the path's hash with the modification time, so a file rewritten under the
        // same path does not match a cached waveform of its older contents. setReader takes
        // ownership of the reader, hence release().
        if (file.existsAsFile())
            if (auto reader = AudioFormats::open (file))
                thumbnail.setReader (reader.release(), (juce::int64) file.hashCode64()
                                                           ^ file.getLastModificationTime().toMilliseconds());
    }

    gridOffsetField.setText (juce::String (documentCopy.gridOffset, 3), juce::dontSendNotification);
    table.updateContent();

    const auto& chords = documentCopy.chords;
    if (pickRow)
    {
        selectedRow = -1;
        for (int i = 0; i < chords.size(); ++i)
        {
            if (ChordSymbol::parse (chords.getReference (i).label).root >= 0)
            {
                selectedRow = i;
                break;
            }
        }
    }

    if (chords.isEmpty())
    {
        selectedRow = -1;
    }
    else
    {
        // The new list may be shorter: row 7 of a list cut to 5 chords becomes row 4, and -1 stays
        // -1.
        selectedRow = juce::jmin (selectedRow, chords.size() - 1);
        if (selectedRow >= 0)
        {
            table.selectRow (selectedRow, false, true);
            // The table sends no callback when the row was already selected, so the fields are
            // filled by hand; otherwise they would keep the old chord's values.
            selectedRowsChanged (selectedRow);
        }
    }

    timeline.repaint();
    repaint();
}

void ChordEditor::timerCallback()
{
    engine.service();

    if (lyricsDirty && juce::Time::getMillisecondCounterHiRes() - lastLyricEdit > 700.0)
        applyLyrics();

    settleTaps();

    if (engine.revision != seenRevision)
        refresh();

    updateEnabledStates();
    updateStatusLine();

    loopToggle.setToggleState (engine.practiceOn, juce::dontSendNotification);
    updatePracticeControls();

    if (juce::Time::getMillisecondCounterHiRes() - lastAnimate > 40.0)
        animate();

    repaint (practiceStrip());
    diagrams.update();
}

void ChordEditor::updateEnabledStates()
{
    const bool free = idle();
    const bool audio = hasAudio();
    // A captured song that brought a tempo map keeps that tempo: the slider and the adopt button
    // are off for it, and adoptDetectedTempo() makes the same test again.
    const bool ownTempo = ! documentCopy.captured || documentCopy.tempo.isEmpty();
    const bool selected = selectedRow >= 0;

    // Tempo estimate line.
    detectBpmButton.setEnabled (free && audio && ! engine.capturing());
    adoptBpmButton.setEnabled (free && documentCopy.detectedBpm > 0 && ownTempo);
    // Three cases: an estimate above zero is shown, a note without one reads as not detected, and
    // neither reads as not analysed.
    if (documentCopy.detectedBpm > 0)
        bpmLabel.setText (utf8 ("估算：") + juce::String (documentCopy.detectedBpm, 1) + " BPM"
                              + (documentCopy.tempoStable ? juce::String() : utf8 (" · 需复核")),
                          juce::dontSendNotification);
    else
        bpmLabel.setText (utf8 (documentCopy.tempoNote.isNotEmpty() ? "BPM：未检测到" : "BPM：未分析"),
                          juce::dontSendNotification);
    bpmLabel.setTooltip (documentCopy.tempoNote);

    // Lyric save button: a short-lived badge after a save, a star while unsaved.
    saveLyricsButton.setEnabled (free && audio);
    if (juce::Time::getMillisecondCounterHiRes() < savedBadgeUntil)
        saveLyricsButton.setButtonText (utf8 ("歌词已保存 ✓"));
    else
        saveLyricsButton.setButtonText (utf8 (lyricsUnsaved ? "保存歌词 *" : "保存歌词"));

    settingsButton.setButtonText (utf8 ("音频设置"));
    settingsButton.setEnabled (free);

    // While a capture runs nothing else may open or analyse a song.
    const bool capturing = engine.capturing();
    captureButton.setButtonText (utf8 (capturing ? "● 停止捕获" : "开启捕获"));
    captureButton.setToggleState (capturing, juce::dontSendNotification);
    // Stays enabled during a capture whatever idle() says, since this button also stops it.
    captureButton.setEnabled (capturing || free);

    bpmSlider.setEnabled (free && ownTempo);
    for (auto* c : std::initializer_list<juce::Component*> { &capoSlider, &transposeSlider, &previewPitchToggle, &keyBox })
        c->setEnabled (free);
    // A capo belongs to a fretted instrument; the piano's diagrams have none to suggest.
    capoAdviceButton.setEnabled (free && engine.instrument() != Instrument::piano);

    analyseButton.setEnabled (free && audio && ! capturing);
    importButton.setEnabled (free && ! capturing);
    printButton.setEnabled (free && audio);
    cancelButton.setEnabled (! free);
    saveButton.setEnabled (free && audio);
    midiButton.setEnabled (free && ! documentCopy.chords.isEmpty());
    dragButton.setEnabled (midiButton.isEnabled());
    for (auto* b : { &applyButton, &splitButton, &mergeButton, &auditionButton, &deleteButton })
        b->setEnabled (free && selected);
    undoButton.setEnabled (free && engine.canUndo());

    if (engine.previewing)
        previewButton.setButtonText (utf8 ("停止试听"));
    else
        previewButton.setButtonText (utf8 (engine.parameterValue ("previewPitch") > 0.5f ? "试听（随变调）" : "试听原音频"));
    previewButton.setEnabled (free && audio);

    gridBox.setEnabled (engine.parameterValue ("timing") > 0.5f);

    showKeySummary();
    // Raises engine.revision when a watched parameter moved; the next tick then sees the
    // difference and refreshes.
    checkParameterChange();
}

void ChordEditor::updateStatusLine()
{
    const auto message = engine.message();
    auto text = message;
    if (! idle())
        text << "  " << (int) (100.0f * engine.progress) << " %";
    // The practice state goes first: it is short, and a long message may be
    // cut at the label's end (its tooltip keeps the whole message).
    const auto practice = practiceStatus();
    if (practice.isNotEmpty())
        text = practice + (text.isNotEmpty() ? "  |  " + text : juce::String());

    if (statusLabel.getText() != text)
        statusLabel.setText (text, juce::dontSendNotification);
    if (statusLabel.getTooltip() != message)
        statusLabel.setTooltip (message);
}

// The sender is not examined; whichever it is, the cached wave image must go before the repaint,
// or the old picture could be drawn again.
void ChordEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    timeline.dropWaveImage();
    timeline.repaint();
}
