/*
 * Builds the practice row, keeps it in step with the engine and answers the practice keys. The
 * slider, the presets and the keys all change the speed through setSpeedPercent, while the
 * trainer's three values, the metronome and the count-in are tied to engine parameters by
 * attachments. updatePracticeControls copies engine state back into the widgets without
 * notification, so that a display update is not taken for user input.
 */
#include "editor/ChordEditor.h"
#include "editor/EditorText.h"

#include <cmath>

// Practice playback: the speed the song plays at (pitch kept), the trainer
// that raises it pass by pass over the practice loop, the metronome and the
// count-in. The engine owns all of it; the window shows the speed playing now,
// which the trainer changes on the audio thread, so each tick reads it back.

namespace
{
    // The added 0.5 rounds to the nearest percent before the cast cuts off the fraction. In
    // doubles, 0.29 * 100 comes out just under 29 and would otherwise become 28.
    constexpr int slowestPercent = (int) (ChordProcessor::slowestSpeed * 100.0 + 0.5);
    constexpr int fastestPercent = (int) (ChordProcessor::fastestSpeed * 100.0 + 0.5);
    constexpr int speedKeyStep = 5;

    void setUpPercentBox (juce::Slider& slider, const char* tooltip)
    {
        slider.setSliderStyle (juce::Slider::LinearBar);
        slider.setTextValueSuffix ("%");
        slider.setTooltip (utf8 (tooltip));
        // A LinearBar slider prints its value on the bar itself, so the track needs a colour on
        // which the ink text can be read.
        slider.setColour (juce::Slider::trackColourId, EditorPalette::field);
        slider.setColour (juce::Slider::textBoxTextColourId, EditorPalette::ink);
    }

    void setUpCaption (juce::Label& label, const char* text)
    {
        label.setText (utf8 (text), juce::dontSendNotification);
        // Without a border, the full width of these narrow labels (28 pixels in layOutPracticeRow)
        // is left for the text.
        label.setBorderSize ({});
        label.setFont (juce::Font (13.0f));
        label.setJustificationType (juce::Justification::centredRight);
    }
}

int ChordEditor::steppedSpeed (int percent, bool faster)
{
    // From a speed between the marks the first press lands on the next mark,
    // so that the keys always leave the speed on a round number.
    const int below = (percent - 1) / speedKeyStep * speedKeyStep;
    // Integer division does the stepping: 72 gives 70 below and 75 above. The - 1 in below moves a
    // speed already on a mark down a full step, so 75 gives 74 / 5 * 5 = 70, and 80 above. The
    // limits then hold the result inside the engine's range.
    const int above = (percent / speedKeyStep + 1) * speedKeyStep;
    return juce::jlimit (slowestPercent, fastestPercent, faster ? above : below);
}

int ChordEditor::speedPercent() const
{
    // Rounded, not truncated, so a speed stored slightly under 0.75 still reads as 75.
    return juce::roundToInt (engine.speed() * 100.0);
}

void ChordEditor::setSpeedPercent (int percent)
{
    engine.setSpeed (percent / 100.0);
    // Shows the speed read back from the engine, not the one asked for. With a notification, a
    // changed value would come back into this method through onValueChange.
    speedSlider.setValue (speedPercent(), juce::dontSendNotification);
}

void ChordEditor::createPracticeControls()
{
    speedSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    speedSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 22);
    // Must precede setValue: a JUCE slider limits values to its current range, which is 0 to 10
    // until set. The step of 1 keeps values whole, so the int cast in onValueChange loses nothing.
    speedSlider.setRange (slowestPercent, fastestPercent, 1.0);
    speedSlider.setTextValueSuffix ("%");
    speedSlider.setColour (juce::Slider::textBoxTextColourId, EditorPalette::ink);
    speedSlider.setValue (speedPercent(), juce::dontSendNotification);
    speedSlider.setDoubleClickReturnValue (true, 100.0);
    speedSlider.setTooltip (utf8 ("播放速度：变速不变调。[ 减慢，] 加快，\\ 恢复原速。"));
    speedSlider.onValueChange = [this] { setSpeedPercent ((int) speedSlider.getValue()); };
    addAndMakeVisible (speedSlider);

    const std::pair<juce::TextButton*, int> presets[] = { { &halfSpeedButton, 50 },
                                                          { &threeQuarterSpeedButton, 75 },
                                                          { &fullSpeedButton, 100 } };
    for (const auto& [button, percent] : presets)
    {
        button->setButtonText (juce::String (percent) + "%");
        // The init-capture copies percent, because C++17 does not let a lambda capture a
        // structured binding directly.
        button->onClick = [this, percent = percent] { setSpeedPercent (percent); };
        addAndMakeVisible (*button);
    }

    trainerToggle.setButtonText (utf8 ("渐进提速"));
    trainerToggle.setTooltip (utf8 ("片段循环时，每循环一遍按步长加快，从起始速度直到目标速度。"));
    trainerToggle.onClick = [this]
    {
        engine.setTrainer (trainerToggle.getToggleState());
        // Picks up at once any speed change the switch made, without waiting for the next
        // updatePracticeControls.
        speedSlider.setValue (speedPercent(), juce::dontSendNotification);
    };
    addAndMakeVisible (trainerToggle);

    setUpPercentBox (trainerFromSlider, "渐进提速的起始速度");
    setUpPercentBox (trainerStepSlider, "每循环一遍加快的百分比");
    setUpPercentBox (trainerToSlider, "渐进提速的目标速度");
    setUpCaption (trainerFromLabel, "起始");
    setUpCaption (trainerStepLabel, "步长");
    setUpCaption (trainerToLabel, "目标");

    metronomeToggle.setButtonText (utf8 ("节拍器"));
    metronomeToggle.setTooltip (utf8 ("按歌曲的拍点发出节拍声。"));
    metronomeLevelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    metronomeLevelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    metronomeLevelSlider.setTooltip (utf8 ("节拍器音量"));
    setUpCaption (metronomeLevelLabel, "音量");

    countInToggle.setButtonText (utf8 ("预备拍"));
    countInToggle.setTooltip (utf8 ("从片段起点播放或跳转后，先响一小节预备拍。"));

    for (auto* c : std::initializer_list<juce::Component*> { &trainerFromLabel, &trainerFromSlider, &trainerStepLabel,
                                                             &trainerStepSlider, &trainerToLabel, &trainerToSlider,
                                                             &metronomeToggle, &metronomeLevelLabel,
                                                             &metronomeLevelSlider, &countInToggle })
        addAndMakeVisible (c);

    using Attachments = juce::AudioProcessorValueTreeState;
    // An attachment gives its slider the parameter's range and value and then carries changes both
    // ways, which is why no range was set for these sliders above. Each attachment must be
    // destroyed before its control, since it unregisters from it.
    trainerFromAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "trainerFrom", trainerFromSlider);
    trainerStepAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "trainerStep", trainerStepSlider);
    trainerToAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "trainerTo", trainerToSlider);
    metronomeLevelAttachment = std::make_unique<Attachments::SliderAttachment> (engine.parameters, "metronomeLevel",
                                                                                metronomeLevelSlider);
    metronomeAttachment = std::make_unique<Attachments::ButtonAttachment> (engine.parameters, "metronome", metronomeToggle);
    countInAttachment = std::make_unique<Attachments::ButtonAttachment> (engine.parameters, "countIn", countInToggle);
}

void ChordEditor::updatePracticeControls()
{
    // The trainer changes the speed on the audio thread and a switch of songs
    // brings that song's own; a slider in the user's hand is left alone.
    if (speedSlider.getThumbBeingDragged() < 0 && (int) speedSlider.getValue() != speedPercent())
        speedSlider.setValue (speedPercent(), juce::dontSendNotification);

    // The trainer advances with the passes of the loop, so it can be switched only while the loop
    // is on. The toggle still shows the engine's state when disabled.
    trainerToggle.setEnabled (engine.practiceOn);
    trainerToggle.setToggleState (engine.trainerOn(), juce::dontSendNotification);
    // A switch parameter reads as 0 or 1, so 0.5 separates off from on.
    metronomeLevelSlider.setEnabled (engine.parameterValue ("metronome") > 0.5f);
}

juce::String ChordEditor::practiceStatus() const
{
    // At 100 percent and outside a count-in, no part is added and the result is empty.
    juce::StringArray parts;
    if (engine.countingIn)
        parts.add (utf8 ("预备拍…"));
    if (speedPercent() != 100)
        parts.add (utf8 ("播放速度 ") + juce::String (speedPercent()) + "%");
    return parts.joinIntoString ("  ");
}

bool ChordEditor::practiceKey (const juce::KeyPress& key)
{
    // Combinations with Alt or Command (Ctrl outside macOS) are left for other handlers. Shift is
    // let through.
    if (key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    // Either the typed character or the key code is enough, since the two can differ with the
    // keyboard layout.
    const auto typed = key.getTextCharacter();
    const int code = key.getKeyCode();
    if (typed == '[' || code == '[')
        setSpeedPercent (steppedSpeed (speedPercent(), false));
    else if (typed == ']' || code == ']')
        setSpeedPercent (steppedSpeed (speedPercent(), true));
    else if (typed == '\\' || code == '\\')
        setSpeedPercent (100);
    else
        return false;
    return true;
}
