/*
 * Checks how the interface scale is worked out, limited, stored and offered to the user. A fake
 * platform feeds desktop settings into the automatic scale, and a second table combines that kind
 * of value with the user's choice and the screen size. The choice is then written to the settings
 * file and read back, and finally picked in the settings panel's list. An automatic choice is a
 * value of its own throughout, stored as "auto" and shown as the first item of the list.
 */
#include "app/AppSettings.h"
#include "app/AudioSettingsPanel.h"
#include "app/DesktopScale.h"
#include "app/InterfaceScale.h"

#include "../TestFileSystem.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace
{
    // Answers the scale code's questions from plain maps and numbers, so the result does not
    // depend on the machine running the test. A name that is not in a map gives an empty string,
    // the same as one set to nothing.
    struct FakeDesktop final : DesktopScale::Platform
    {
        std::map<juce::String, juce::String> variables, resources;
        double dpi = 0.0, framework = 1.0;

        juce::String environment (const juce::String& name) const override
        {
            const auto found = variables.find (name);
            return found != variables.end() ? found->second : juce::String();
        }

        juce::String xResource (const juce::String& name) const override
        {
            const auto found = resources.find (name);
            return found != resources.end() ? found->second : juce::String();
        }

        double displayDpi() const override { return dpi; }
        double frameworkScale() const override { return framework; }
    };
}

TEST (DesktopScale, FollowsWhatLinuxDesktopsSet)
{
    struct Case
    {
        const char* what;
        const char* gdkScale;
        const char* gdkDpiScale;
        const char* qtScale;
        const char* xftDpi;
        double displayDpi;
        double framework;
        double expected;
    };

    // 96 dpi counts as 1x, so an Xft.dpi of 144 gives 144 / 96 = 1.5 and 120 gives 1.25. An
    // Xft.dpi of 100 is about 1.04 and lands on the quarter step 1.0. The display's own dpi is
    // taken more coarsely: 130 is about 1.35 yet stays at 1.0, and 290 is about 3.02 and becomes
    // 3.0. With Qt the factors multiply: 2 times 120 / 96 is 2.5.
    const Case cases[] = {
        { "nothing set, ordinary screen",            "",    "",    "",     "",      96.0, 1.0, 1.0 },
        { "nothing known at all",                    "",    "",    "",     "",       0.0, 1.0, 1.0 },
        { "Xft.dpi 192",                             "",    "",    "",     "192",   96.0, 1.0, 2.0 },
        { "Xft.dpi 144",                             "",    "",    "",     "144",   96.0, 1.0, 1.5 },
        { "Xft.dpi 120 (125 %)",                     "",    "",    "",     "120",   96.0, 1.0, 1.25 },
        { "Xft.dpi 96 beats a 192 dpi display",      "",    "",    "",     "96",   192.0, 1.0, 1.0 },
        { "display reports 192 dpi",                 "",    "",    "",     "",     192.0, 1.0, 2.0 },
        { "display's rough 130 dpi stays 1x",        "",    "",    "",     "",     130.0, 1.0, 1.0 },
        { "display's 290 dpi is 3x",                 "",    "",    "",     "",     290.0, 1.0, 3.0 },
        { "GDK_SCALE 2",                             "2",   "",    "",     "",      96.0, 1.0, 2.0 },
        { "GDK_SCALE 2 + DPI_SCALE 0.5 + Xft 192",   "2",   "0.5", "",     "192",   96.0, 1.0, 2.0 },
        { "GDK_SCALE 2 + DPI_SCALE 0.5, Xft unset",  "2",   "0.5", "",     "",      96.0, 1.0, 2.0 },
        { "GDK_SCALE is a whole number for GTK",     "2.7", "",    "",     "",      96.0, 1.0, 2.0 },
        { "GDK_DPI_SCALE alone scales the text",     "",    "1.5", "",     "",      96.0, 1.0, 1.5 },
        { "GDK_SCALE 1, Xft.dpi 192: GTK text 2x",  "1",   "",    "",     "192",   96.0, 1.0, 2.0 },
        { "QT_SCALE_FACTOR 1.5",                     "",    "",    "1.5",  "",      96.0, 1.0, 1.5 },
        { "QT_SCALE_FACTOR times Xft.dpi",           "",    "",    "2",    "120",   96.0, 1.0, 2.5 },
        { "GDK wins over Qt",                        "2",   "",    "3",    "",      96.0, 1.0, 2.0 },
        { "JUCE's GNOME scale is kept",              "",    "",    "",     "",      96.0, 2.0, 2.0 },
        { "JUCE's scale beats Xft.dpi",              "",    "",    "",     "144",   96.0, 2.0, 2.0 },
        { "environment beats JUCE's scale",          "",    "",    "1",    "",      96.0, 2.0, 1.0 },
        { "too large is limited to 3",               "4",   "",    "",     "",      96.0, 1.0, 3.0 },
        { "below 1 is limited to 1",                 "",    "",    "0.5",  "",      96.0, 1.0, 1.0 },
        { "quarter steps",                           "",    "",    "",     "100",   96.0, 1.0, 1.0 },
        { "garbage counts as unset",                 "two", "x",   "-2",   "lots", 192.0, 1.0, 2.0 },
        { "zero counts as unset",                    "0",   "0",   "0",    "0",     96.0, 1.0, 1.0 },
        { "NaN dpi counts as unset",                 "",    "",    "",     "nan",  std::nan (""), 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        FakeDesktop desktop;
        // Every variable is put in the map even when its text is empty, so "unset" in the table
        // means an empty value here.
        desktop.variables = { { "GDK_SCALE", c.gdkScale }, { "GDK_DPI_SCALE", c.gdkDpiScale }, { "QT_SCALE_FACTOR", c.qtScale } };
        desktop.resources = { { "Xft.dpi", c.xftDpi } };
        desktop.dpi = c.displayDpi;
        desktop.framework = c.framework;
        // Reading and deciding are separate steps: read collects the platform's values, and
        // automatic turns them into one scale.
        EXPECT_DOUBLE_EQ (DesktopScale::automatic (DesktopScale::read (desktop)), c.expected) << c.what;
    }
}

TEST (InterfaceScale, TheChoiceWinsUnlessTheWindowWouldNotFit)
{
    struct Case
    {
        const char* what;
        int choice;
        double desktop;
        juce::Point<int> screen;
        // wanted is the scale asked for by the choice or the desktop; drawn is what remains after
        // fitting the smallest window on the screen.
        double wanted, drawn;
    };

    // The limit is the smaller of width / 1000 and height / 800, taken down to a quarter step and
    // never below 1. For 3840 x 2160 that is the smaller of 3.84 and 2.7, so 300 % is drawn at
    // 2.5. For 1600 x 1200 it is the smaller of 1.6 and 1.5, so 1.5. For 800 x 600 both are under
    // 1, and 1.0 is used.
    const juce::Point<int> smallest (1000, 800);
    const Case cases[] = {
        { "automatic follows the desktop",        InterfaceScale::automatic, 2.0,  { 3840, 2160 }, 2.0,  2.0 },
        { "a chosen 150 % beats the desktop's 2", 150,                       2.0,  { 3840, 2160 }, 1.5,  1.5 },
        { "a chosen 100 % on a 2x desktop",       100,                       2.0,  { 3840, 2160 }, 1.0,  1.0 },
        { "300 % on a 4K screen is cut to fit",   300,                       1.0,  { 3840, 2160 }, 3.0,  2.5 },
        { "exactly fitting is kept",              200,                       1.0,  { 2000, 1600 }, 2.0,  2.0 },
        { "200 % on 1600 x 1200: 150 %",          200,                       1.0,  { 1600, 1200 }, 2.0,  1.5 },
        { "never below 1",                        200,                       1.0,  { 800, 600 },   2.0,  1.0 },
        { "an unusable choice is automatic",      999,                       1.25, { 3840, 2160 }, 1.25, 1.25 },
        { "no screen known: no limit",            300,                       1.0,  { 0, 0 },       3.0,  3.0 },
    };

    for (const auto& c : cases)
    {
        const auto outcome = InterfaceScale::decide (c.choice, c.desktop, c.screen, smallest);
        EXPECT_DOUBLE_EQ (outcome.wanted, c.wanted) << c.what;
        EXPECT_DOUBLE_EQ (outcome.drawn, c.drawn) << c.what;
        // The flag must be set in exactly the rows where the screen forced a smaller scale, and
        // stay clear when the two are equal.
        EXPECT_EQ (outcome.reduced(), c.drawn < c.wanted) << c.what;
    }
}

TEST (InterfaceScale, TheChoiceIsSavedAndReadBack)
{
    TestFileSystem::TemporaryHome home;

    struct Case
    {
        const char* stored;  // as written in the file; nullptr: the key is missing
        int read;
    };
    // 99 and 301 lie just outside the accepted range of 100 to 300. "1e2" would be 100 to a
    // lenient number parser, but must read as automatic, as must a sign or a trailing percent
    // mark. The last value does not fit in a 32-bit int and must not wrap into a valid choice.
    const Case cases[] = {
        { nullptr, InterfaceScale::automatic }, { "auto", InterfaceScale::automatic }, { "200", 200 },
        { "125", 125 }, { "300", 300 }, { "99", InterfaceScale::automatic }, { "301", InterfaceScale::automatic },
        { "1e2", InterfaceScale::automatic }, { "-150", InterfaceScale::automatic }, { "", InterfaceScale::automatic },
        { "150%", InterfaceScale::automatic }, { "99999999999", InterfaceScale::automatic },
    };

    for (const auto& c : cases)
    {
        auto settings = AppSettings::open (AppSettings::options());
        // Each row sets or removes the key itself, so no row depends on what the one before it
        // left.
        if (c.stored == nullptr)
            settings->removeValue ("interfaceScale");
        else
            settings->setValue ("interfaceScale", juce::String (c.stored));
        EXPECT_EQ (AppSettings::interfaceScale (*settings), c.read) << (c.stored ? c.stored : "(missing)");
    }

    // Through the file: the user's choice survives a restart, and so does
    // going back to automatic.
    for (const int choice : { 175, InterfaceScale::automatic, 300 })
    {
        {
            // The inner scope destroys the writing object before the file is opened again, so the
            // second object has to get the value from disk.
            auto settings = AppSettings::open (AppSettings::options());
            AppSettings::storeInterfaceScale (*settings, choice);
            ASSERT_TRUE (AppSettings::save (*settings));
        }
        auto reread = AppSettings::open (AppSettings::options());
        EXPECT_EQ (AppSettings::interfaceScale (*reread), choice);
        EXPECT_EQ (reread->getValue ("interfaceScale"), choice == InterfaceScale::automatic ? "auto" : juce::String (choice));
    }
}

TEST (InterfaceScale, TheDialogOffersAutomaticAnd100To300)
{
    // Declared before both panels that are given it, so it is destroyed after them.
    juce::AudioDeviceManager devices;
    // The desktop's scale of 2.0 only shows up in the automatic item's label, as 200%.
    AudioSettingsPanel panel (devices, InterfaceScale::automatic, 2.0);

    auto& box = panel.scaleBox();
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    // The order matters as well as the texts, because the selections below go by index: item 0 is
    // automatic, and item n is 75 + 25n percent, so item 6 is 225%.
    EXPECT_EQ (items.joinIntoString ("|"),
               juce::String::fromUTF8 ("自动（200%）|100%|125%|150%|175%|200%|225%|250%|275%|300%"));
    EXPECT_EQ (panel.scaleChoice(), InterfaceScale::automatic);

    std::vector<int> chosen;
    panel.onScaleChosen = [&chosen] (int choice) { chosen.push_back (choice); };
    // Synchronous notification runs the callback before the call returns, so the choices can be
    // compared without a message loop.
    box.setSelectedItemIndex (6, juce::sendNotificationSync);  // 225%
    box.setSelectedItemIndex (0, juce::sendNotificationSync);  // automatic
    EXPECT_EQ (chosen, (std::vector<int> { 225, InterfaceScale::automatic }));

    // The scale row sits below the device choice, inside the panel.
    EXPECT_TRUE (panel.getLocalBounds().contains (box.getBounds()));
    // selectorHeight is the space kept for the device selector, so the box must start at or below
    // it.
    EXPECT_GE (box.getY(), AudioSettingsPanel::selectorHeight);

    // A hand-written choice between the steps is shown as it is.
    AudioSettingsPanel odd (devices, 130, 1.0);
    // 130 is not among the listed steps, so the panel has to keep the number itself rather than
    // snap to 125 or 150.
    EXPECT_EQ (odd.scaleChoice(), 130);
    EXPECT_EQ (odd.scaleBox().getText(), "130%");
}
