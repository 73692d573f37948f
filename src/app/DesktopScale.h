#pragma once

#include <juce_core/juce_core.h>

// How large the desktop wants windows drawn. JUCE itself follows only GNOME's
// and Ubuntu's scaling setting and the XSETTINGS scale, so on a high-density
// screen set up another way (an Xft.dpi of 192, GDK_SCALE, QT_SCALE_FACTOR, a
// display that reports 192 dpi) the window would come up at 1x with texts a
// few millimetres high.
namespace DesktopScale
{
    // What the desktop says, as read from it. Texts are as found (empty when
    // unset); a dpi of 0 means none reported.
    struct Inputs
    {
        juce::String gdkScale;       // GDK_SCALE: GTK's whole-number window scale
        juce::String gdkDpiScale;    // GDK_DPI_SCALE: GTK's factor on its text size
        juce::String qtScaleFactor;  // QT_SCALE_FACTOR: Qt's factor on its own scale
        juce::String xftDpi;         // the Xft.dpi X resource
        double displayDpi = 0.0;     // what the display reports from its size
        double frameworkScale = 1.0; // the scale JUCE already found (GNOME, XSETTINGS)
    };

    // The scale the window should have, from 1 to 3 in quarter steps:
    //   - GDK_SCALE or GDK_DPI_SCALE set: GTK's own reading, the larger of its
    //     window scale and its text scale (window scale x text factor x
    //     Xft.dpi / 96), so the common GDK_SCALE=2 GDK_DPI_SCALE=0.5 beside
    //     an Xft.dpi of 192 is 2 as it is for GTK applications;
    //   - else QT_SCALE_FACTOR set: Qt's, its factor times Xft.dpi / 96;
    //   - else the scale JUCE found when it is above 1;
    //   - else Xft.dpi / 96;
    //   - else the display's dpi / 96 in whole steps (as browsers do: the
    //     physical sizes monitors report are rough);
    //   - else 1.
    // Values that are not positive numbers count as unset.
    double automatic (const Inputs&);

    // Where the inputs come from: the real desktop, or a test's.
    struct Platform
    {
        virtual ~Platform() = default;
        virtual juce::String environment (const juce::String& name) const = 0;
        virtual juce::String xResource (const juce::String& name) const = 0;
        virtual double displayDpi() const = 0;
        virtual double frameworkScale() const = 0;
    };

    Inputs read (const Platform&);

    // The running desktop: the process's environment, the X server's
    // resources and JUCE's primary display. Needs JUCE's GUI to be running.
    const Platform& system();
}
