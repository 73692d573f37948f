#pragma once

// The JACK client library prints its own errors ("Cannot connect to server
// socket", "jack server is not running or cannot be started", ...) to the
// standard error stream whenever JUCE looks for a JACK server and none runs,
// which on most desktops is every start. The app reports a missing audio
// device in its status line instead, so those lines are silenced.
namespace QuietJack
{
    // Call before the audio device manager first scans its device types.
    // Does nothing when the JACK library is not installed.
    void silenceLibraryMessages();
}
