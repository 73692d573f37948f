#include "analysis/BeatOnsets.h"

#include <dsp/onsets/DetectionFunction.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace BeatAnalysis
{
namespace
{
// The spectrum bins the bass onsets are read from: 43 to 215 Hz at 44.1 kHz.
constexpr int firstBassBin = 1;
constexpr int lastBassBin = 5;

// Room for ten minutes at 44.1 kHz before the vectors grow.
constexpr size_t reservedHops = 10 * 60 * 44100 / hop;

DFConfig config()
{
    DFConfig c {};
    c.stepSize = (unsigned int) hop;
    c.frameLength = (unsigned int) window;
    // The spectral difference rather than the complex one qm-dsp's own
    // beat tracking uses: on the beat benchmark it places the same beats on
    // the same levels at half the processor time (the complex one predicts
    // every bin's phase).
    c.DFType = DF_SPECDIFF;
    c.dbRise = 3.0;
    c.adaptiveWhitening = false;
    c.whiteningRelaxCoeff = -1.0;
    c.whiteningFloor = -1.0;
    return c;
}
} // namespace

OnsetStream::OnsetStream (double sampleRate)
    : detection (std::make_unique<DetectionFunction> (config())),
      frame ((size_t) window, 0.0),
      // The first frame is centred on the song's first sample: its first
      // half is silence before the song.
      filled (window / 2),
      lastBass ((size_t) (lastBassBin + 1), 0.0)
{
    onsets.hopSeconds = hop / sampleRate;
    onsets.strength.reserve (reservedHops);
    onsets.level.reserve (reservedHops);
    onsets.bass.reserve (reservedHops);
}

OnsetStream::~OnsetStream() = default;

void OnsetStream::add (const float* mono, int count)
{
    onsets.samples += count;
    while (count > 0)
    {
        const auto n = std::min (count, window - filled);
        // A damaged file can decode to NaN or infinity; one such sample
        // would spoil the onset function from there on.
        std::transform (mono, mono + n, frame.begin() + filled,
                        [] (float x) { return std::isfinite (x) ? (double) x : 0.0; });
        filled += n;
        mono += n;
        count -= n;
        if (filled == window)
            processFrame();
    }
}

void OnsetStream::processFrame()
{
    double sum = 0.0;
    for (auto x : frame)
        sum += x * x;
    onsets.level.push_back ((float) (sum / window));
    // processTimeDomain windows a copy; the frame itself stays as it was.
    onsets.strength.push_back (detection->processTimeDomain (frame.data()));

    // Rises of the low bins' log magnitude: loudness-independent, so a soft
    // bass note counts beside a loud kick.
    const auto* magnitude = detection->getSpectrumMagnitude();
    double rise = 0.0;
    for (int k = firstBassBin; k <= lastBassBin; ++k)
    {
        const auto now = std::log1p (1000.0 * magnitude[k]);
        rise += std::max (0.0, now - lastBass[(size_t) k]);
        lastBass[(size_t) k] = now;
    }
    onsets.bass.push_back ((float) rise);

    std::memmove (frame.data(), frame.data() + hop, sizeof (double) * (size_t) (window - hop));
    filled = window - hop;
}

Onsets OnsetStream::finish()
{
    // One value per hop of the song: frames centred on 0, hop, 2 hop, ...
    // up to the last sample, the last ones padded with silence.
    const auto wanted = (size_t) ((onsets.samples + hop - 1) / hop);
    while (onsets.strength.size() < wanted)
    {
        std::fill (frame.begin() + filled, frame.end(), 0.0);
        filled = window;
        processFrame();
    }
    return std::move (onsets);
}
}
