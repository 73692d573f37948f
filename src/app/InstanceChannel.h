#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

// Hands a second launch's command line to the running instance. JUCE does
// not forward it on Linux, so the first instance listens on a local socket
// that only the same user can reach; a socket left by a crashed instance is
// detected (nobody answers) and replaced. Both ends check that the other is
// the same user.
class InstanceChannel
{
public:
    // Called on the listener's thread with the sender's command line, relative
    // paths already resolved against the sender's working directory.
    using Receiver = std::function<void (const juce::String& commandLine)>;

    InstanceChannel();
    ~InstanceChannel();

    // Second launch: true when a running instance took the command line.
    static bool handOff (const juce::String& commandLine);

    // First launch: start accepting hand-offs. False if the socket could not
    // be set up (the app then simply runs without forwarding).
    bool listen (Receiver receiver);
    void stop();

    static juce::File socketFile();

    // Whether `file` is a socket this user's instance could have made: the
    // socket and its folder belong to this user and the folder is closed to
    // everyone else. A launch hands nothing to any other socket (and starts
    // a window of its own instead); the peer's uid is checked as well.
    static bool trustedSocket (const juce::File& file);

    // Decides, per user, whether this launch is the first instance: either
    // the running one takes the command line (false: this launch should end),
    // or this process becomes the one instance (true) and keeps the claim for
    // its lifetime. A launch racing an instance that is still starting waits
    // until that one listens, up to `patienceMs`.
    static bool claimOrHandOff (const juce::String& commandLine, int patienceMs = 15000);

    // A command line naming a relative path means the sender's folder.
    static juce::String resolveAgainst (const juce::String& commandLine, const juce::File& workingDirectory);

private:
    struct Listener;
    std::unique_ptr<Listener> listener;
};
