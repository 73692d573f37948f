#include "analysis/BeatOnsets.h"

#include <base/Window.h>
#include <dsp/transforms/FFT.h>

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

} // namespace

OnsetStream::OnsetStream (double sampleRate)
    : fft (std::make_unique<FFTReal> (window)),
      hann (std::make_unique<Window<double>> (HanningWindow, window)),
      windowed ((size_t) window, 0.0),
      magnitude ((size_t) window, 0.0),
      lastMagnitude ((size_t) (window / 2 + 1), 0.0),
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
    onsets.strength.push_back (spectralDifference());

    // Rises of the low bins' log magnitude: loudness-independent, so a soft
    // bass note counts beside a loud kick.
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

double OnsetStream::spectralDifference()
{
    // The Hann-windowed frame's magnitudes; for each bin up to half the
    // rate, the square root of how far its power moved since the last frame.
    hann->cut (frame.data(), windowed.data());
    fft->forwardMagnitude (windowed.data(), magnitude.data());
    double sum = 0.0;
    for (size_t k = 0; k < lastMagnitude.size(); ++k)
    {
        sum += std::sqrt (std::abs (magnitude[k] * magnitude[k] - lastMagnitude[k] * lastMagnitude[k]));
        lastMagnitude[k] = magnitude[k];
    }
    return sum;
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
