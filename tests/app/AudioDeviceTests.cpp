#include "app/AudioOutput.h"
#include "app/AudioStatus.h"
#include "engine/ChordProcessor.h"

#include "DummyJack.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<juce::XmlElement> jackState()
    {
        auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        state->setAttribute ("deviceType", "JACK");
        state->setAttribute ("audioOutputDeviceName", "system");
        return state;
    }
}

TEST (AudioOutput, TheEngineRunsInARealDeviceCallback)
{
    DummyJack jack;
    ASSERT_TRUE (jack.started) << "jackd (Debian jackd2) must be installed; scripts/setup.sh installs it";

    ChordProcessor engine;
    AudioOutput output;
    const auto state = jackState();
    EXPECT_EQ (output.open (state.get()), "");
    ASSERT_NE (output.devices().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (output.devices().getCurrentAudioDeviceType(), "JACK");

    output.attach (engine);
    const int before = engine.audioCallbacks.load();
    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (engine.audioCallbacks.load() < before + 10 && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (20);
    EXPECT_GE (engine.audioCallbacks.load(), before + 10);

    output.detach();
    juce::Thread::sleep (50);
    const int after = engine.audioCallbacks.load();
    juce::Thread::sleep (100);
    EXPECT_EQ (engine.audioCallbacks.load(), after) << "no callback may reach a detached engine";
}

TEST (AudioOutput, NoDeviceGivesAReasonInsteadOfNothing)
{
    // JUCE reports "nothing could be opened" as an empty error and no device;
    // the status line must never end in nothing.
    juce::AudioDeviceManager closed;
    ASSERT_EQ (closed.getCurrentAudioDevice(), nullptr);
    const auto reason = AudioStatus::describeFailure (closed, {});
    EXPECT_TRUE (reason.isNotEmpty());
    EXPECT_TRUE (reason.contains (juce::String::fromUTF8 ("音频"))) << reason;

    EXPECT_EQ (AudioStatus::describeFailure (closed, "Device busy"), "Device busy") << "JUCE's own reason is kept";
}
