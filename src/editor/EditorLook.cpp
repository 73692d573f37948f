/*
 * Gives the editor its own colours while leaving the choice of typeface to the application. The
 * constructor ties JUCE colour ids to the palette, and components using this look take them from
 * here unless they set a colour themselves, as the practice sliders do. Font lookups are passed on
 * to the default look and feel.
 */
#include "editor/EditorLook.h"

using namespace EditorPalette;

EditorLook::EditorLook()
{
    setColour (juce::TextButton::buttonColourId, ink);
    setColour (juce::TextButton::textColourOffId, paper);
    setColour (juce::Label::textColourId, ink);
    setColour (juce::ToggleButton::textColourId, ink);
    setColour (juce::ToggleButton::tickColourId, red);
    setColour (juce::ToggleButton::tickDisabledColourId, muted);
    setColour (juce::ComboBox::backgroundColourId, field);
    setColour (juce::ComboBox::textColourId, ink);
    setColour (juce::ComboBox::arrowColourId, ink);
    setColour (juce::Slider::thumbColourId, red);
    setColour (juce::Slider::textBoxTextColourId, ink);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ListBox::backgroundColourId, field);
    setColour (juce::ListBox::textColourId, ink);
    setColour (juce::TextEditor::backgroundColourId, field);
    setColour (juce::TextEditor::textColourId, ink);
    setColour (juce::TableHeaderComponent::textColourId, ink);
}

juce::Typeface::Ptr EditorLook::getTypefaceForFont (const juce::Font& font)
{
    // The application makes a face that can show Chinese the default one;
    // the editor's own palette must not take that face away from its children.
    auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
    // Were this object itself the default, passing the call on would re-enter this method without
    // end.
    if (&fallback != this)
        return fallback.getTypefaceForFont (font);
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
