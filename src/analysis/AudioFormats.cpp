#include "analysis/AudioFormats.h"

#if ! JUCE_MAC
 #include "analysis/FFmpegAudioFormat.h"
#endif

namespace AudioFormats
{
void registerAll (juce::AudioFormatManager& manager)
{
    // Compressed formats come first: the manager hands a file to the first
    // format that claims its extension.
   #if JUCE_MAC
    manager.registerFormat (new juce::CoreAudioFormat(), false);
   #else
    // JUCE's own MP3 reader is left out on purpose: its lengths include the
    // encoder's delay and padding, and it would accept the damaged or cut
    // files that the FFmpeg reader refuses.
    manager.registerFormat (new FFmpegAudioFormat(), false);
   #endif

    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}
}
