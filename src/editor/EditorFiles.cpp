/*
 * Moves songs and analyses into and out of the editor: drops and the open dialog, saved analyses
 * with a copy of their audio, MIDI, PDF and print. Incoming files meet in filesDropped(), which
 * sends analyses to open() and the rest to the engine. Files to be written get their name in
 * chooseFileToSave(), whose callback does the writing. Dialogs and menus are asynchronous, so
 * their callbacks hold a SafePointer and do nothing once the editor is gone. Edited lyrics reach
 * the document through applyLyrics(), so it has to run before a document is exported or replaced.
 */
#include "editor/ChordEditor.h"
#include "analysis/AudioFormats.h"
#include "chart/ChordChart.h"
#include "document/DocumentFile.h"
#include "editor/EditorText.h"

bool ChordEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every drag is accepted; sorting by extension waits until the drop.
    return true;
}

// Analysis files open at once; the audio files join the music list in one
// call, in the order they were dropped.
void ChordEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Pending text belongs to the song now loaded, so it is applied before an import can change
    // that.
    applyLyrics();

    juce::Array<juce::File> audio;
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (file.hasFileExtension ("vchord"))
            open (file);
        else
            audio.add (file);
    }

    if (! audio.isEmpty())
        engine.importFiles (audio);
}

void ChordEditor::import()
{
    // The chooser is a member because it must outlive this call while the dialog is open.
    chooser = std::make_unique<juce::FileChooser> (utf8 ("导入音频或 VORLA 分析文件"), juce::File(),
                                                   AudioFormats::songPattern() + ";*" + DocumentFile::extension);
    juce::Component::SafePointer<ChordEditor> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe] (const juce::FileChooser& chosen)
                          {
                              if (safe == nullptr)
                                  return;
                              juce::StringArray paths;
                              // A cancelled dialog gives no results, so nothing is passed on.
                              // Otherwise the files take the same route as a drop, which ignores
                              // the coordinates.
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
        engine.importFiles ({ file });
        return;
    }

    // Apart from the lyrics applied above, the engine's song is not touched until the file has
    // been read and no analysis is running, so a refused file leaves the current song in place.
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
    // An analysis whose audio cannot be found still opens; the reference is then cleared instead
    // of a file being loaded.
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

namespace
{
    juce::File documentsFile (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
    }

    constexpr int savingFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
}

// A save dialog starting at `name` in the user's documents folder; the
// chosen file, with the extension made right, goes to `save` unless the
// dialog was cancelled or the editor has gone meanwhile.
void ChordEditor::chooseFileToSave (const char* title, const char* name, const char* extension,
                                    std::function<void (ChordEditor&, const juce::File&)> save)
{
    // The extension is kept as a bare pointer until the dialog closes, so callers must pass a
    // string literal or other text that lives as long.
    chooser = std::make_unique<juce::FileChooser> (utf8 (title), documentsFile (name), juce::String ("*.") + extension);
    juce::Component::SafePointer<ChordEditor> safe (this);
    chooser->launchAsync (savingFlags, [safe, extension, save] (const juce::FileChooser& chosen)
    {
        const auto file = chosen.getResult();
        // Whatever ending was typed is replaced: with "mid", Song.txt becomes Song.mid.
        if (safe != nullptr && file != juce::File())
            save (*safe, file.withFileExtension (extension));
    });
}

void ChordEditor::saveProject()
{
    applyLyrics();
    chooseFileToSave ("保存分析（同时拷贝源音频）", "VORLA-Chords.vchord", "vchord",
                      [] (ChordEditor& e, const juce::File& file) { e.saveProjectTo (file); });
}

// The audio goes beside the analysis under a name of its own and the
// analysis names it without a folder, so the pair can be moved together.
bool ChordEditor::saveProjectTo (const juce::File& target)
{
    // Text may have changed since saveProject() applied it, as the dialog is asynchronous.
    applyLyrics();

    auto doc = engine.chartDocument();
    // The pitch switch and the tempo are taken from the live parameters; open() puts the same two
    // back.
    doc.followPitch = engine.parameterValue ("previewPitch") > 0.5f;
    doc.bpm = engine.parameterValue ("bpm");

    // juce::File expects an absolute path, so a relative source becomes an empty one. That fails
    // the existence test, and the analysis is saved without an audio copy.
    const juce::File source (juce::File::isAbsolutePath (doc.source) ? doc.source : juce::String());
    if (source.existsAsFile())
    {
        // "Song-audio.wav", then "Song-audio (2).wav" and on, as a file manager numbers copies.
        const auto stem = target.getFileNameWithoutExtension() + "-audio";
        auto copy = target.getSiblingFile (stem + source.getFileExtension());
        // Counting goes on to the first free name, so an existing file is not overwritten. With
        // Song-audio.wav and Song-audio (2).wav present, the loop stops at n = 3.
        for (int n = 2; copy.exists(); ++n)
            copy = target.getSiblingFile (stem + " (" + juce::String (n) + ")" + source.getFileExtension());
        if (! source.copyFileTo (copy))
        {
            // The audio is copied before the analysis is written, so a failure here leaves the
            // target as it was; what was copied so far is removed.
            copy.deleteFile();
            engine.setMessage (utf8 ("源音频拷贝失败，未保存分析。"));
            return false;
        }
        doc.source = copy.getFileName();
    }

    // Where a failed write used to pass in silence, the user is told: they
    // would otherwise believe their corrections were kept.
    if (! DocumentFile::write (doc, target))
    {
        engine.setMessage (utf8 ("分析保存失败：无法写入 ") + target.getFullPathName() + utf8 ("，原有文件未改动。"));
        return false;
    }

    engine.setMessage (utf8 ("分析已保存；分享时请同时携带旁边的音频文件。"));
    return true;
}

void ChordEditor::exportMidi()
{
    chooseFileToSave ("保存整曲和弦 MIDI", "VORLA-Chords.mid", "mid",
                      [] (ChordEditor& e, const juce::File& file) { e.engine.exporting (file); });
}

void ChordEditor::pdfMenu()
{
    applyLyrics();

    juce::PopupMenu menu;
    menu.addItem (1, utf8 ("导出 PDF 和弦歌词谱"));
    menu.addItem (2, utf8 ("打印和弦歌词谱…"));
    menu.addSeparator();
    menu.addItem (3, utf8 ("图表附和弦图"), true, engine.parameterValue ("chartDiagrams") > 0.5f);

    juce::Component::SafePointer<ChordEditor> safe (this);
    // Dismissing the menu yields 0, which matches none of the branches.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe] (int chosen)
    {
        if (safe == nullptr)
            return;
        if (chosen == 1)
            safe->choosePdfFile();
        else if (chosen == 2)
            safe->printChart();
        else if (chosen == 3)
            safe->toggleChartDiagrams();
    });
}

ChordChart::Diagrams ChordEditor::chartDiagrams() const
{
    return { engine.parameterValue ("chartDiagrams") > 0.5f, engine.instrument() };
}

void ChordEditor::toggleChartDiagrams()
{
    // Below 0.5 counts as off, so this test gives the new state, not the present one.
    const bool on = engine.parameterValue ("chartDiagrams") < 0.5f;
    engine.setParameterValue ("chartDiagrams", on ? 1.0f : 0.0f);
    engine.setMessage (utf8 (on ? "PDF 与打印的和弦谱将附上和弦图（按当前乐器）。" : "PDF 与打印的和弦谱不再附和弦图。"));
}

void ChordEditor::choosePdfFile()
{
    chooseFileToSave ("导出PDF和弦谱", "VORLA-Chord-Chart.pdf", "pdf",
                      [] (ChordEditor& e, const juce::File& file) { e.exportPdfTo (file); });
}

bool ChordEditor::exportPdfTo (const juce::File& file)
{
    applyLyrics();
    // As the window shows the chords: simplified when that is on.
    auto doc = engine.exportDocument();
    doc.bpm = engine.parameterValue ("bpm");

    juce::String error;
    // The error text is shown only when writePdf() returns false. The transposition travels beside
    // the document as an argument of its own.
    const bool ok = ChordChart::writePdf (doc, file, (int) engine.parameterValue ("transpose"), error, chartDiagrams());
    engine.setMessage (ok ? utf8 ("PDF和弦谱已导出：") + file.getFileName() : error);
    return ok;
}

void ChordEditor::printChart()
{
    // Lyrics were applied when pdfMenu() opened, so the document is taken as it stands.
    auto doc = engine.exportDocument();
    doc.bpm = engine.parameterValue ("bpm");
    juce::Component::SafePointer<ChordEditor> safe (this);
    // Only an accepted job is reported; otherwise the message stays unchanged.
    ChordChart::print (doc, (int) engine.parameterValue ("transpose"), chartDiagrams(), [safe] (bool accepted)
    {
        if (safe != nullptr && accepted)
            safe->engine.setMessage (utf8 ("和弦歌词谱已发送到打印机。"));
    });
}
