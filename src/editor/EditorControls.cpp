/*
 * Builds the editor's child controls and ties them to the engine. createControls() sets captions,
 * limits and callbacks, fillKeyBox() and setUpTable() supply the key choices and table columns,
 * and setUpValueControls() links sliders, boxes and a toggle to the engine's parameters.
 * createControls() must come before setUpValueControls(), since a combo box attachment turns the
 * parameter value into an item position and so needs the items in place.
 */
#include "editor/ChordEditor.h"
#include "document/ChordSymbol.h"
#include "editor/EditorText.h"

namespace
{
    // The parent shows the button without taking ownership of it, so the button has to live as
    // long as the editor shows it.
    void setUpButton (juce::Component& parent, juce::TextButton& button, const char* text, std::function<void()> onClick)
    {
        button.setButtonText (utf8 (text));
        button.onClick = std::move (onClick);
        parent.addAndMakeVisible (button);
    }

    // A null placeholder leaves the empty field blank, as for the times and the grid offset.
    void setUpField (juce::Component& parent, juce::TextEditor& field, const char* placeholder)
    {
        if (placeholder != nullptr)
            field.setTextToShowWhenEmpty (utf8 (placeholder), EditorPalette::muted);
        parent.addAndMakeVisible (field);
    }

    // No range is set here: the attachments made in setUpValueControls() bring range and step from
    // the parameters.
    void setUpStepper (juce::Slider& slider, int boxWidth, int boxHeight)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, boxWidth, boxHeight);
        slider.setColour (juce::Slider::textBoxTextColourId, EditorPalette::ink);
    }
}

void ChordEditor::createControls()
{
    setUpButton (*this, importButton, "导入音频 / 分析", [this] { import(); });
    // Typed lyrics are applied first, so that the engine does not start from a document lacking
    // them.
    setUpButton (*this, analyseButton, "分析和弦", [this] { applyLyrics(); engine.analyse(); });
    setUpButton (*this, previewButton, "试听原音频", [this] { togglePreview(); });
    previewButton.setTooltip (utf8 ("通过当前插件输出试听原文件，会暂时替换当前音轨的音频；停止试听后恢复透明直通。"));
    setUpButton (*this, cancelButton, "取消分析", [this] { engine.cancelAnalysis(); });
    setUpButton (*this, saveButton, "保存分析", [this] { saveProject(); });
    setUpButton (*this, midiButton, "保存 MIDI", [this] { exportMidi(); });
    setUpButton (*this, applyButton, "应用修改", [this] { apply(); });
    setUpButton (*this, splitButton, "拆分", [this] { splitSelected(); });
    setUpButton (*this, mergeButton, "合并下一段", [this] { mergeSelected(); });
    setUpButton (*this, undoButton, "撤销", [this] { engine.undo(); });
    setUpButton (*this, auditionButton, "试听和弦", [this] { auditionSelected(); });
    setUpButton (*this, deleteButton, "删除和弦", [this] { deleteSelected(); });
    // The first tick renames it; until then it carries its original caption.
    setUpButton (*this, settingsButton, "对齐宿主起点", [this]
    {
        if (engine.onAudioSettings)
            engine.onAudioSettings();
    });
    setUpButton (*this, captureButton, "开启捕获", [this]
    {
        if (engine.capturing())
            engine.stopCapture();
        else
            engine.startCapture();
    });
    captureButton.setTooltip (utf8 ("录下宿主播放的这条音轨（最长 15 分钟），停止后自动分析；和弦与 MIDI 按宿主的小节排列。"));
    // The two buttons are alternatives: canCapture() decides which one is shown, and the other is
    // hidden.
    settingsButton.setVisible (! engine.canCapture());
    captureButton.setVisible (engine.canCapture());
    setUpButton (*this, printButton, "打印 / PDF", [this] { pdfMenu(); });
    // Both jumps are clamped to the song: from 3 s, back lands on 0 and not on -2; from 198 s of a
    // 200 s song, forward lands on 200.
    setUpButton (*this, backButton, "-5 秒", [this] { seekTo (juce::jmax (current() - 5.0, 0.0)); });
    setUpButton (*this, forwardButton, "+5 秒", [this] { seekTo (juce::jmin (current() + 5.0, documentCopy.duration)); });
    setUpButton (*this, chordsTabButton, "和弦列表", [this] { showLyrics (false); });
    setUpButton (*this, lyricsTabButton, "歌词编辑", [this] { showLyrics (true); });
    setUpButton (*this, saveLyricsButton, "保存歌词", [this] { saveLyricsNow(); });
    setUpButton (*this, markLyricButton, "本行标记播放时间", [this] { markLyric(); });
    setUpButton (*this, importLyricsButton, "导入 TXT / LRC", [this] { importLyrics(); });
    setUpButton (*this, detectBpmButton, "检测 BPM", [this] { applyLyrics(); engine.analyseTempo(); });
    setUpButton (*this, adoptBpmButton, "采用 BPM", [this] { adoptDetectedTempo(); });
    setUpButton (*this, capoAdviceButton, "推荐变调夹", [this] { showCapoMenu(); });
    capoAdviceButton.setTooltip (utf8 ("按全曲和弦的指法难度排出最容易的变调夹位置；选中即设置，可撤销。钢琴不用变调夹。"));

    bpmLabel.setColour (juce::Label::textColourId, red);
    addAndMakeVisible (bpmLabel);

    followToggle.setButtonText (utf8 ("光标跟随"));
    // Following starts switched on. animate() reads the toggle itself, so no callback is needed
    // here.
    followToggle.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (followToggle);

    loopToggle.setButtonText (utf8 ("片段循环"));
    loopToggle.onClick = [this] { loopClicked(); };
    addAndMakeVisible (loopToggle);

    dragButton.setButtonText (utf8 ("拖出整曲 MIDI ↗"));
    dragButton.setTooltip (utf8 ("按住此按钮拖到宿主MIDI轨道，整曲和弦会成为可编辑音符片段。"));
    addAndMakeVisible (dragButton);

    setUpField (*this, chordField, "C / Am / Fmaj7 / G7 / N");
    setUpField (*this, startField, nullptr);
    setUpField (*this, endField, nullptr);
    // Return in any of these three fields commits through the same apply() as the button.
    for (auto* field : { &chordField, &startField, &endField })
        field->onReturnKey = [this] { apply(); };
    // The filter admits digits and the point only, so a sign or an exponent cannot be typed; 12 is
    // the greatest length.
    startField.setInputRestrictions (12, "0123456789.");
    endField.setInputRestrictions (12, "0123456789.");

    setUpField (*this, gridOffsetField, nullptr);
    gridOffsetField.setInputRestrictions (8, "0123456789.");
    gridOffsetField.setText ("0", juce::dontSendNotification);
    // The offset is taken up when the field loses focus, so a half-typed number is not acted on.
    gridOffsetField.onFocusLost = [this] { gridOffsetEdited(); };

    lyricsEditor.setMultiLine (true, true);
    lyricsEditor.setReturnKeyStartsNewLine (true);
    lyricsEditor.setScrollbarsShown (true);
    setUpField (*this, lyricsEditor, "粘贴或输入歌词。可用 [00:12.34] 标记时间，也可保留无时间歌词；"
                                     "无时间歌词会均匀排版显示，并非准确同步。Shift拖动波形可选练习片段。");
    // This runs on each change of the text, so it only sets flags and notes the time of the latest
    // edit. Getting the text into the document is left to applyLyrics().
    lyricsEditor.onTextChange = [this]
    {
        // While settingLyrics is set, a change of text does not count as an edit and leaves the
        // flags alone.
        if (settingLyrics)
            return;
        lyricsDirty = true;
        lyricsUnsaved = true;
        savedBadgeUntil = 0;
        lastLyricEdit = juce::Time::getMillisecondCounterHiRes();
    };

    setUpField (*this, titleEditor, "谱面标题");
    setUpField (*this, artistEditor, "作者 / 演奏者（可选）");
    for (auto* meta : { &titleEditor, &artistEditor })
    {
        meta->setInputRestrictions (80);
        // Title and artist have a dirty flag of their own beside the unsaved flag they share with
        // the lyrics. They record no edit time, and leaving the field applies them.
        meta->onTextChange = [this]
        {
            lyricsUnsaved = true;
            metaDirty = true;
            savedBadgeUntil = 0;
        };
        meta->onFocusLost = [this] { applyLyrics(); };
    }

    setUpStepper (bpmSlider, 76, 26);
    setUpStepper (transposeSlider, 76, 26);
    setUpStepper (capoSlider, 45, 25);
    addAndMakeVisible (bpmSlider);
    addAndMakeVisible (transposeSlider);

    zoomSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    zoomSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    zoomSlider.setRange (1.0, 32.0, 0.1);
    zoomSlider.setValue (1.0, juce::dontSendNotification);
    // The cached waveform is drawn at the scale of the view, so a new zoom makes it useless and it
    // is dropped before the repaint.
    zoomSlider.onValueChange = [this]
    {
        timeline.dropWaveImage();
        timeline.repaint();
    };
    addAndMakeVisible (zoomSlider);

    scrollSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    scrollSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The value is the view's start as a fraction of the room to scroll, which is the duration
    // minus the view length. With a 300 s song and a 60 s view, 0.5 stands for a start at 120 s.
    scrollSlider.setRange (0.0, 1.0);
    // Grabbing the pan slider means the user wants to look elsewhere than the playhead.
    scrollSlider.onDragStart = [this] { followToggle.setToggleState (false, juce::dontSendNotification); };
    // Panning keeps the waveform picture, which spans three view lengths and may cover the new
    // position too.
    scrollSlider.onValueChange = [this] { timeline.repaint(); };
    addAndMakeVisible (scrollSlider);

    // The attachments for these two boxes go by an item's position, not its id, so the entries
    // must stay in the order of the parameter's values.
    timingBox.addItem (utf8 ("原始时间 / 宿主拍点"), 1);
    timingBox.addItem (utf8 ("节拍吸附"), 2);
    addAndMakeVisible (timingBox);
    gridBox.addItem (utf8 ("四分音符"), 1);
    gridBox.addItem (utf8 ("八分音符"), 2);
    gridBox.addItem (utf8 ("十六分音符"), 3);
    addAndMakeVisible (gridBox);

    keyBox.setTooltip (utf8 ("原调依据和弦推测，可手动校正；打击乐或转调素材需人工确认。"));
    keyBox.onChange = [this] { keyChosen(); };
    addAndMakeVisible (keyBox);
    addAndMakeVisible (capoSlider);

    previewPitchToggle.setButtonText (utf8 ("试听跟随变调"));
    previewPitchToggle.setTooltip (utf8 ("关闭时保持原调试听；开启时音频跟随升降调，速度不变，源文件不改写。Capo只改变指型。"));
    addAndMakeVisible (previewPitchToggle);

    addAndMakeVisible (keyLabel);
    summaryLabel.setFont (juce::Font (11.0f));
    addAndMakeVisible (summaryLabel);
    statusLabel.setColour (juce::Label::textColourId, red);
    addAndMakeVisible (statusLabel);

    timeline.setTooltip (utf8 ("滚轮缩放；按住中键上下拖动缩放；Shift+滚轮平移；双击和弦编辑，右键可删除；灰色歌词为未定时排版。"));
    addAndMakeVisible (timeline);
    addAndMakeVisible (table);
    addAndMakeVisible (library);
    addAndMakeVisible (diagrams);
}

void ChordEditor::fillKeyBox()
{
    // Id 0 means no selection in a JUCE combo box, so the automatic choice takes 1 and the keys
    // fill 2 to 25. Major keys get even ids and minor keys odd ones: root 9 gives 20 and 21. Code
    // that reads the selected id has to undo the same sum.
    keyBox.addItem (utf8 ("自动推测原调"), 1);
    for (int root = 0; root < 12; ++root)
    {
        // A fresh symbol for each root keeps the minor quality of the last round out of the next
        // major name.
        ChordSymbol key;
        key.root = root;
        keyBox.addItem (key.name() + utf8 (" 大调"), 2 * root + 2);
        key.quality = "m";
        keyBox.addItem (key.name() + utf8 (" 小调"), 2 * root + 3);
    }
}

// An attachment keeps control and parameter in step both ways and gives the control the
// parameter's current value at once. It refers to both without owning them, so it must be
// destroyed before the control it serves.
void ChordEditor::setUpValueControls()
{
    using Attachments = juce::AudioProcessorValueTreeState;
    bpmAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "bpm", bpmSlider);
    transposeAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "transpose", transposeSlider);
    capoAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "capo", capoSlider);
    previewPitchAttachment = std::make_unique<Attachments::ButtonAttachment> (engine.parameters, "previewPitch",
                                                                              previewPitchToggle);
    timingAttachment = std::make_unique<Attachments::ComboBoxAttachment> (engine.parameters, "timing", timingBox);
    gridAttachment = std::make_unique<Attachments::ComboBoxAttachment> (engine.parameters, "grid", gridBox);
}

void ChordEditor::setUpTable()
{
    // The editor is itself the table's model, which the table refers to but does not own.
    table.setModel (this);
    table.setRowHeight (27);
    // Here field is a colour, not a text field.
    table.setColour (juce::ListBox::backgroundColourId, field);
    table.setMultipleSelectionEnabled (false);

    auto& header = table.getHeader();
    // Pairs of caption and starting width in pixels, 597 in all. The loop gives each column a
    // minimum of 30 and, with -1, no upper limit.
    const std::pair<const char*, int> columns[] = { { "#", 35 }, { "开始 / 秒", 82 }, { "结束 / 秒", 82 },
                                                    { "和弦", 108 }, { "复核状态", 290 } };
    // Column ids start at 1 because JUCE does not allow 0. They follow the order of the array, so
    // inserting a column shifts the ids after it, and code that tells columns apart by id must
    // change with it.
    int id = 1;
    for (const auto& [title, width] : columns)
        header.addColumn (utf8 (title), id++, width, 30, -1);
}
