#include "editor/ChordEditor.h"
#include "document/DocumentFile.h"
#include "editor/EditorText.h"

bool ChordEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void ChordEditor::filesDropped (const juce::StringArray& files, int, int)
{
    applyLyrics();
    // Until the music list takes several songs, the first file is the one opened.
    if (! files.isEmpty())
        open (juce::File (files[0]));
}

void ChordEditor::import()
{
    chooser = std::make_unique<juce::FileChooser> (utf8 ("导入音频或 VORLA 分析文件"), juce::File(),
                                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.vchord");
    juce::Component::SafePointer<ChordEditor> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe] (const juce::FileChooser& chosen)
                          {
                              if (safe == nullptr)
                                  return;
                              juce::StringArray paths;
                              for (const auto& file : chosen.getResults())
                                  paths.add (file.getFullPathName());
                              if (! paths.isEmpty())
                                  safe->filesDropped (paths, 0, 0);
                          });
}

void ChordEditor::open (const juce::File& file)
{
    applyLyrics();

    if (! file.hasFileExtension ("vchord"))
    {
        engine.loadAudio (file);
        return;
    }

    const auto reading = DocumentFile::read (file);
    if (reading.outcome != DocumentFile::Outcome::ok)
    {
        engine.setMessage (DocumentFile::message (reading.outcome));
        return;
    }

    if (engine.analysing)
    {
        engine.setMessage (utf8 ("请先停止捕获或等待分析完成。"));
        return;
    }

    auto doc = reading.document;
    if (juce::File (doc.source).existsAsFile())
        engine.loadAudio (juce::File (doc.source));
    else
        engine.clearReference();

    engine.setParameterValue ("transpose", (float) doc.displayTranspose);
    engine.setParameterValue ("capo", (float) doc.capoFret);
    engine.setParameterValue ("previewPitch", doc.followPitch ? 1.0f : 0.0f);
    engine.replace (doc, true);
    engine.setParameterValue ("bpm", (float) doc.bpm);
    engine.setMessage (utf8 ("分析与校对已载入。"));
}

// Saving the analysis, the MIDI file and the chart are not wired yet: the
// buttons leave the song and the disk untouched.
void ChordEditor::saveProject() {}
void ChordEditor::exportMidi() {}
void ChordEditor::pdfMenu() {}
