#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
    // The framework's own step of its message loop (modal loops are off in this build).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Waiting in tests for what the framework delivers later (timers, posted
// messages, a dialog's callback): the condition itself, never a fixed time.
namespace MessagePump
{
    // Delivers what the framework posts until `done` holds, a minute at most:
    // on a busy machine it simply takes longer. False when the minute ran out.
    inline bool until (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
        }
        return true;
    }

    // Delivers what has already been posted (and the window-system events
    // already in), stopping once nothing is waiting: what a test set off
    // through the message loop (a text field's change notice, its Return)
    // has then happened, however busy the machine. A minute at most, for a
    // loop that keeps posting. Nothing posted later by another thread or
    // the display is waited for: that takes until() and its condition.
    inline void deliverPending()
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return;
    }
}
