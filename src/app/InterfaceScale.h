#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The size the whole window is drawn at: the desktop's (see DesktopScale) or
// the one the user chose, from 100 % to 300 %.
namespace InterfaceScale
{
    // The user's choice: `automatic`, or a percentage from 100 to 300.
    constexpr int automatic = 0;
    constexpr int smallestPercent = 100;
    constexpr int largestPercent = 300;

    // The percentages the menu offers, smallest first.
    std::vector<int> offered();

    // Any other value (a hand-edited settings file) counts as automatic.
    int valid (int choice);

    struct Outcome
    {
        double wanted = 1.0;  // the choice, or the desktop's scale
        double drawn = 1.0;   // what the window is drawn at

        bool reduced() const { return drawn < wanted; }
    };

    // `desktop` is what DesktopScale found. The window's smallest size must
    // fit on the screen (given in pixels), so a scale that would not let it
    // is lowered in quarter steps, never below 1.
    Outcome decide (int choice, double desktop, juce::Point<int> screenPixels, juce::Point<int> smallestWindow);

    // Decides on the running desktop and sets JUCE's global scale so that
    // windows are drawn at `drawn` whatever JUCE already applies itself.
    Outcome apply (int choice, juce::Point<int> smallestWindow);

    // "150%"
    juce::String percentText (double scale);
}
