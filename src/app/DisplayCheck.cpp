#include "app/DisplayCheck.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
#endif

namespace DisplayCheck
{
    juce::String problem()
    {
       #if JUCE_LINUX || JUCE_BSD
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        if (name.isEmpty())
            return juce::String::fromUTF8 ("没有图形显示（DISPLAY 未设置）。");
        if (auto* display = XOpenDisplay (nullptr))
        {
            XCloseDisplay (display);
            return {};
        }
        return juce::String::fromUTF8 ("无法连接图形显示 ") + name + juce::String::fromUTF8 ("。");
       #else
        return {};
       #endif
    }
}
