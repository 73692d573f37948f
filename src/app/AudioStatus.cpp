#include "app/AudioStatus.h"

namespace AudioStatus
{
    juce::String describeFailure (juce::AudioDeviceManager& manager, const juce::String& initialiseError)
    {
        if (manager.getCurrentAudioDevice() != nullptr)
            return initialiseError;
        if (initialiseError.isNotEmpty())
            return initialiseError;

        int outputs = 0;
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            outputs += type->getDeviceNames (false).size();
        }

        return juce::String::fromUTF8 (outputs == 0
            ? "没有找到可用的音频输出设备（ALSA / JACK）。请接上声卡或启动 JACK 后在音频设置中选择输出。"
            : "无法打开默认的音频输出设备。请在音频设置中选择其他输出。");
    }
}
