#include "app/DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
 #include <X11/Xresource.h>
#endif

namespace DesktopScale
{
    namespace
    {
        constexpr double standardDpi = 96.0;

        std::optional<double> positive (const juce::String& text)
        {
            const auto trimmed = text.trim();
            if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+"))
                return std::nullopt;
            const auto value = trimmed.getDoubleValue();
            if (! std::isfinite (value) || value <= 0.0)
                return std::nullopt;
            return value;
        }

        std::optional<double> positive (double value)
        {
            if (! std::isfinite (value) || value <= 0.0)
                return std::nullopt;
            return value;
        }

        double finished (double scale)
        {
            return juce::jlimit (1.0, 3.0, std::round (scale * 4.0) / 4.0);
        }
    }

    double automatic (const Inputs& in)
    {
        const auto gdkScale = positive (in.gdkScale);
        const auto gdkDpiScale = positive (in.gdkDpiScale);
        const auto qtScale = positive (in.qtScaleFactor);
        const auto xftScale = positive (in.xftDpi).value_or (standardDpi) / standardDpi;

        if (gdkScale || gdkDpiScale)
        {
            // GTK takes its window scale as a whole number.
            const auto window = gdkScale ? std::max (1.0, std::floor (*gdkScale)) : 1.0;
            return finished (std::max (window, window * gdkDpiScale.value_or (1.0) * xftScale));
        }

        if (qtScale)
            return finished (*qtScale * xftScale);

        if (const auto framework = positive (in.frameworkScale); framework && *framework > 1.0)
            return finished (*framework);

        if (positive (in.xftDpi))
            return finished (xftScale);

        if (const auto dpi = positive (in.displayDpi))
            return finished (std::round (*dpi / standardDpi));

        return 1.0;
    }

    Inputs read (const Platform& platform)
    {
        Inputs in;
        in.gdkScale = platform.environment ("GDK_SCALE");
        in.gdkDpiScale = platform.environment ("GDK_DPI_SCALE");
        in.qtScaleFactor = platform.environment ("QT_SCALE_FACTOR");
        in.xftDpi = platform.xResource ("Xft.dpi");
        in.displayDpi = platform.displayDpi();
        in.frameworkScale = platform.frameworkScale();
        return in;
    }

    namespace
    {
        struct SystemPlatform final : Platform
        {
            juce::String environment (const juce::String& name) const override
            {
                return juce::SystemStats::getEnvironmentVariable (name, {});
            }

            // Read from the server's resource list (what `xrdb` loads), the
            // way Xft itself reads it, on a connection of our own.
            juce::String xResource (const juce::String& name) const override
            {
               #if JUCE_LINUX || JUCE_BSD
                auto* display = XOpenDisplay (nullptr);
                if (display == nullptr)
                    return {};

                juce::String result;
                if (const char* resources = XResourceManagerString (display))
                {
                    XrmInitialize();
                    if (auto database = XrmGetStringDatabase (resources))
                    {
                        char* type = nullptr;
                        XrmValue value {};
                        if (XrmGetResource (database, name.toRawUTF8(), name.toRawUTF8(), &type, &value)
                            && value.addr != nullptr)
                            result = juce::String::fromUTF8 (value.addr).trim();
                        XrmDestroyDatabase (database);
                    }
                }
                XCloseDisplay (display);
                return result;
               #else
                juce::ignoreUnused (name);
                return {};
               #endif
            }

            double displayDpi() const override
            {
                if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                    return display->dpi;
                return 0.0;
            }

            // The display's scale includes the global factor we set; without
            // it, what JUCE found on the desktop remains.
            double frameworkScale() const override
            {
                auto& desktop = juce::Desktop::getInstance();
                if (auto* display = desktop.getDisplays().getPrimaryDisplay())
                    if (desktop.getGlobalScaleFactor() > 0.0f)
                        return display->scale / desktop.getGlobalScaleFactor();
                return 1.0;
            }
        };
    }

    const Platform& system()
    {
        static const SystemPlatform platform;
        return platform;
    }
}
