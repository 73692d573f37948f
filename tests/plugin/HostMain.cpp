#include "PluginHost.h"

#include <gtest/gtest.h>

#include <iostream>

// The test host's main: JUCE's message manager on this thread (the host's
// message thread), then the tests. `plugin_host_tests --write-state DIR`
// writes the state fixtures of this version instead (see PluginHost.h).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    PluginHost::Formats formats;

    if (argc == 3 && juce::String (argv[1]) == "--write-state")
    {
        const auto written = PluginHost::writeStateFixtures (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        std::cout << written << std::endl;
        return written.startsWith ("error") ? 1 : 0;
    }
    return RUN_ALL_TESTS();
}
