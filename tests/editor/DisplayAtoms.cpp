#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

// JUCE looks up the window-manager atoms (WM_STATE, _NET_WM_WINDOW_TYPE, ...)
// without creating them and then uses them in requests, which fail with atom
// 0 when no window manager created them. The test display has no window
// manager, so they are created here, before JUCE connects, as one would.
namespace
{
    struct CreateWindowManagerAtoms
    {
        CreateWindowManagerAtoms()
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return;
            auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            if (x11 == nullptr)
                return;
            using Open = void* (*) (const char*);
            using Intern = unsigned long (*) (void*, const char*, int);
            auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
            auto intern = reinterpret_cast<Intern> (dlsym (x11, "XInternAtom"));
            if (open != nullptr && intern != nullptr)
                if ((display = open (nullptr)) != nullptr)
                {
                    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                              "_NET_WM_STATE_HIDDEN" })
                        intern (display, name, 0);
                }
        }

        // Left open for the life of the process: Xvfb forgets its atoms when
        // its last client leaves. Held here, the connection is not a leak.
        void* display = nullptr;
    } createWindowManagerAtoms;
}
