// The saved session is read back at every start from the settings file, which
// anyone can edit or damage. Restoring any block into a real engine must end,
// stay in bounds and leave an engine whose values are within their limits and
// whose own saved state restores again.
#include "engine/ChordProcessor.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace
{
// Magic number and length of AudioProcessor::copyXmlToBinary's wrapper.
constexpr uint8_t blockMagic[] = { 0x56, 0x43, 0x32, 0x21 };

// An input that does not start with the wrapper's magic number is taken as
// the XML text and wrapped, so the fuzzer works on the XML rather than
// spending its time rediscovering the header; inputs with the magic number
// go in as they are, so the wrapper's own checks are fuzzed too.
juce::MemoryBlock sessionBlock (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;

    if (size >= sizeof (blockMagic) && std::memcmp (data, blockMagic, sizeof (blockMagic)) == 0)
    {
        block.append (data, size);
        return block;
    }

    juce::MemoryOutputStream out (block, false);
    out.write (blockMagic, sizeof (blockMagic));
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    return block;
}

void checkEngine (ChordProcessor& engine)
{
    const auto bpm = engine.parameterValue ("bpm");
    const auto transpose = engine.parameterValue ("transpose");
    const auto capo = engine.parameterValue ("capo");
    fuzz::require (bpm >= 20 && bpm <= 300, "bpm parameter within 20..300");
    fuzz::require (transpose >= -24 && transpose <= 24, "transpose parameter within -24..24");
    fuzz::require (capo >= 0 && capo <= 12, "capo parameter within 0..12");

    const auto document = engine.document();
    fuzz::require (document.duration >= 0 && document.duration <= 900, "duration within 0..900");
    double previousStart = 0;
    for (auto& span : document.chords)
    {
        fuzz::require (span.start >= previousStart && span.end > span.start && span.end <= document.duration + 0.01,
                 "chords ordered and inside the song");
        previousStart = span.start;
    }

    std::set<juce::String> ids;
    for (auto& track : engine.library())
    {
        fuzz::require (track.id.isNotEmpty() && ids.insert (track.id).second, "every track has an id of its own");
        fuzz::require (track.peaks.size() <= 1200, "at most 1200 peaks");
        for (auto peak : track.peaks)
            fuzz::require (peak >= 0 && peak <= 1, "peaks within 0..1");
        fuzz::require (track.status != TrackStatus::analysing, "no track restored as running");
    }

    // What the editor shows first.
    for (auto& span : document.chords)
        engine.displayedChord (span.label);
}

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> runtime;
std::unique_ptr<ChordProcessor> engine;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // One engine for the whole run, as the app has: every restore must cope
    // with whatever the previous one left.
    engine = std::make_unique<ChordProcessor>();
    // Torn down before the static objects JUCE's shutdown still uses.
    std::atexit ([] { engine.reset(); runtime.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto block = sessionBlock (data, size);
    engine->setStateInformation (block.getData(), (int) block.getSize());
    checkEngine (*engine);

    // The engine's own state of what was restored restores again.
    juce::MemoryBlock saved;
    engine->getStateInformation (saved);
    const auto revision = engine->revision.load();
    const auto tracks = engine->library().size();
    const auto chords = engine->document().chords.size();
    engine->setStateInformation (saved.getData(), (int) saved.getSize());
    fuzz::require (engine->revision.load() > revision, "the engine's own state is accepted");
    fuzz::require (engine->library().size() == tracks, "the music list survives a save and restore");
    fuzz::require (engine->document().chords.size() == chords, "the chords survive a save and restore");
    checkEngine (*engine);
    return 0;
}
