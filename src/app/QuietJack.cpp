#include "app/QuietJack.h"

#include <dlfcn.h>
#include <initializer_list>

namespace
{
    void ignore (const char*) {}

    using SetHandler = void (*) (void (*) (const char*));
}

namespace QuietJack
{
    void silenceLibraryMessages()
    {
        // The same library JUCE opens when it scans for JACK: its handlers
        // are global to it. The handle is kept open so the handlers stay.
        void* library = dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            library = dlopen ("libjack.so", RTLD_LAZY);
        if (library == nullptr)
            return;

        for (auto* name : { "jack_set_error_function", "jack_set_info_function" })
            if (auto set = reinterpret_cast<SetHandler> (dlsym (library, name)))
                set (ignore);
    }
}
