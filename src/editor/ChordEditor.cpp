#include "editor/ChordEditor.h"
#include "document/DocumentFile.h"

const juce::Colour ChordEditor::paper { 0xFFEAE7DE };
const juce::Colour ChordEditor::ink { 0xFF171814 };
const juce::Colour ChordEditor::red { 0xFFD84B2D };
const juce::Colour ChordEditor::muted { 0xFF74756C };
const juce::Colour ChordEditor::field { 0xFFF7F5EF };

ChordEditor::ChordEditor (ChordProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    statusLabel.setColour (juce::Label::textColourId, red);
    statusLabel.setFont (juce::Font (14.0f));
    statusLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (statusLabel);

    settingsButton.onClick = [this]
    {
        if (processor.onAudioSettings)
            processor.onAudioSettings();
    };
    addAndMakeVisible (settingsButton);

    setSize (1000, 800);
    timerCallback();
    startTimerHz (15);
}

ChordEditor::~ChordEditor()
{
    stopTimer();
}

void ChordEditor::flushLyrics()
{
    // The editor holds no lyric edits of its own yet.
}

void ChordEditor::open (const juce::File& file)
{
    flushLyrics();

    // Audio goes straight to the engine until the music list takes it over.
    if (! file.hasFileExtension ("vchord"))
    {
        processor.loadAudio (file);
        return;
    }

    const auto reading = DocumentFile::read (file);
    if (reading.outcome != DocumentFile::Outcome::ok)
    {
        processor.setMessage (DocumentFile::message (reading.outcome));
        return;
    }

    if (processor.analysing)
    {
        processor.setMessage (juce::String::fromUTF8 ("请先停止捕获或等待分析完成。"));
        return;
    }

    auto doc = reading.document;
    if (juce::File (doc.source).existsAsFile())
        processor.loadAudio (juce::File (doc.source));
    else
        processor.clearReference();

    processor.setParameterValue ("transpose", (float) doc.displayTranspose);
    processor.setParameterValue ("capo", (float) doc.capoFret);
    processor.setParameterValue ("previewPitch", doc.followPitch ? 1.0f : 0.0f);
    processor.replace (doc, true);
    processor.setParameterValue ("bpm", (float) doc.bpm);
    processor.setMessage (juce::String::fromUTF8 ("分析与校对已载入。"));
}

void ChordEditor::timerCallback()
{
    processor.service();
    const auto text = processor.message();
    if (statusLabel.getText() != text)
    {
        statusLabel.setText (text, juce::dontSendNotification);
        statusLabel.setTooltip (text);
    }
    settingsButton.setEnabled (! processor.analysing && ! processor.batchRunning);
}

void ChordEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (paper);

    g.setColour (ink);
    g.setFont (juce::Font (32.0f, juce::Font::bold));
    g.drawText ("VORLA Chord", juce::Rectangle<int> (28, 16, 500, 45), juce::Justification::centredLeft, true);

    g.setColour (red);
    g.fillRect (28, 69, 40, 4);

    g.setColour (muted);
    g.setFont (juce::Font (12.0f));
    g.drawText ("LISTEN / UNDERSTAND / REBUILD", juce::Rectangle<int> (82, 61, 540, 23), juce::Justification::centredLeft, true);
    g.drawText (juce::String::fromUTF8 ("本地 CPU · 和声骨架 → 可编辑 MIDI"), juce::Rectangle<int> (w - 410, 27, 382, 24),
                juce::Justification::centredRight, true);
    g.drawHorizontalLine (80, 28.0f, (float) (w - 28));

    g.setFont (juce::Font (11.0f));
    g.drawText ("LINUX / 0.5.0  |  NNLS chroma chord recognition - approximate note transcription by non-negative least squares (2010)",
                juce::Rectangle<int> (28, getHeight() - 22, w - 56, 19), juce::Justification::centredLeft, true);
}

void ChordEditor::resized()
{
    const int w = getWidth();
    statusLabel.setBounds (28, 96, w - 56 - 140, 27);
    settingsButton.setBounds (w - 148, 96, 120, 28);
}
