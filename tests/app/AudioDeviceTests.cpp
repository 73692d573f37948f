#include "app/AudioOutput.h"
#include "app/AudioStatus.h"
#include "engine/ChordProcessor.h"

#include "DummyJack.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    std::unique_ptr<juce::XmlElement> jackState()
    {
        auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        state->setAttribute ("deviceType", "JACK");
        state->setAttribute ("audioOutputDeviceName", "system");
        return state;
    }

    // Counts the device's callbacks: how long the device has gone on is
    // told by the blocks it played, not by the time that passed.
    struct CallbackCounter : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[c], numSamples);
            ++calls;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> calls { 0 };
    };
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

    // Detaching takes the callback lock: once it returns no callback is in
    // the engine. Ten more of the device's blocks reach none.
    output.detach();
    const int after = engine.audioCallbacks.load();
    CallbackCounter device;
    output.devices().addAudioCallback (&device);
    const auto until = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (device.calls.load() < 10 && juce::Time::getMillisecondCounterHiRes() < until)
        juce::Thread::sleep (20);
    output.devices().removeAudioCallback (&device);
    EXPECT_GE (device.calls.load(), 10) << "the device stopped calling back";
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
