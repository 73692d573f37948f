#pragma once

#include <juce_events/juce_events.h>
#include <functional>

// Turns SIGTERM / SIGINT / SIGHUP (logout, Ctrl+C, `kill`) into an orderly
// quit on the message thread, so the session and settings are saved exactly
// as when the window is closed.
class QuitSignals : private juce::Timer
{
public:
    explicit QuitSignals (std::function<void()> onQuit);
    ~QuitSignals() override;

private:
    void timerCallback() override;
    std::function<void()> quit;
};
