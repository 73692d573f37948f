/*
 * Turns the user's choice and the desktop's scale into one factor, then lowers it if the smallest
 * window would not fit. The arithmetic stays in decide, which touches no global state; apply
 * gathers the screen size and desktop scale, calls it and hands the result to JUCE.
 */
#include "app/InterfaceScale.h"
#include "app/DesktopScale.h"

#include <algorithm>
#include <cmath>

namespace InterfaceScale
{
    std::vector<int> offered()
    {
        std::vector<int> result;
        for (int percent = smallestPercent; percent <= largestPercent; percent += 25)
            result.push_back (percent);
        return result;
    }

    int valid (int choice)
    {
        return choice >= smallestPercent && choice <= largestPercent ? choice : automatic;
    }

    Outcome decide (int choice, double desktop, juce::Point<int> screenPixels, juce::Point<int> smallestWindow)
    {
        Outcome outcome;
        choice = valid (choice);
        outcome.wanted = choice == automatic ? juce::jlimit (1.0, 3.0, desktop) : choice / 100.0;
        outcome.drawn = outcome.wanted;

        // A size of zero, as when there is no primary display, skips the limit, so the wanted
        // scale stands.
        if (screenPixels.x > 0 && screenPixels.y > 0 && smallestWindow.x > 0 && smallestWindow.y > 0)
        {
            const auto fits = std::min (screenPixels.x / (double) smallestWindow.x, screenPixels.y / (double) smallestWindow.y);
            // 1366x768 pixels for a 900x600 window: min(1.517, 1.28) = 1.28, times 4 is 5.12,
            // floored to 5, so 1.25. The tiny addition keeps a quotient that rounding left just
            // under a quarter from losing a whole step.
            const auto steps = std::floor (fits * 4.0 + 1.0e-9) / 4.0;
            outcome.drawn = std::max (1.0, std::min (outcome.drawn, steps));
        }
        return outcome;
    }

    Outcome apply (int choice, juce::Point<int> smallestWindow)
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto& platform = DesktopScale::system();
        const auto framework = juce::jmax (0.1, platform.frameworkScale());

        juce::Point<int> screen;
        if (auto* display = desktop.getDisplays().getPrimaryDisplay())
        {
            // The display's area is in the units of the scale in force.
            const auto pixels = display->userArea.toDouble() * display->scale;
            screen = { juce::roundToInt (pixels.getWidth()), juce::roundToInt (pixels.getHeight()) };
        }

        const auto outcome = decide (choice, DesktopScale::automatic (DesktopScale::read (platform)), screen, smallestWindow);
        // Divides out what JUCE multiplies in itself: drawn 1.5 with a framework scale of 2 sets
        // 0.75.
        desktop.setGlobalScaleFactor ((float) (outcome.drawn / framework));
        return outcome;
    }

    juce::String percentText (double scale)
    {
        return juce::String (juce::roundToInt (scale * 100.0)) + "%";
    }
}
