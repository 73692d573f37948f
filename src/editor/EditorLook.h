#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette, set on the editor so that every child uses it.
namespace EditorPalette
{
    inline const juce::Colour paper { 0xFFEAE7DE };  // window background
    inline const juce::Colour ink { 0xFF171814 };    // text and dark fills
    inline const juce::Colour red { 0xFFD84B2D };    // accent
    inline const juce::Colour muted { 0xFF74756C };  // secondary text
    inline const juce::Colour field { 0xFFF7F5EF };  // entry fields and lists
}

class EditorLook : public juce::LookAndFeel_V4
{
public:
    EditorLook();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
};
