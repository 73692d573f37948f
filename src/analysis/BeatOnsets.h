#pragma once

#include <memory>
#include <vector>

class FFTReal;
template <typename T> class Window;

namespace BeatAnalysis
{
// The onset function is sampled every `hop` samples from frames of `window`
// samples centred on their hop: about 11.6 ms a value at 44.1 kHz, the
// resolution qm-dsp's beat tracker is built around.
inline constexpr int hop = 512;
inline constexpr int window = 1024;

// What the beat tracker keeps of a song: a few numbers per hop, never the
// samples, so a long song costs little memory.
struct Onsets
{
    double hopSeconds = 0.0;
    long long samples = 0;          // samples the song had
    std::vector<double> strength;   // onset strength (spectral difference), one per hop
    std::vector<float> level;       // mean square of each hop's frame
    std::vector<float> bass;        // onset strength under 220 Hz (kick, bass notes), one per hop
};

// Turns consecutive mono samples into the onset function as they arrive.
class OnsetStream
{
public:
    explicit OnsetStream (double sampleRate);
    ~OnsetStream();

    void add (const float* mono, int count);

    // Flushes the frames that still reach into the song and hands back
    // everything measured. Once, after the last add.
    Onsets finish();

private:
    void processFrame();

    // The spectral difference as qm-dsp's DetectionFunction computes it,
    // from the magnitudes alone: that class also measures and unwraps every
    // bin's phase, which the spectral difference never reads (about a
    // twentieth of a whole chord job's time on a WAV file).
    std::unique_ptr<FFTReal> fft;
    std::unique_ptr<Window<double>> hann;
    std::vector<double> windowed, magnitude, lastMagnitude;
    double spectralDifference();

    std::vector<double> frame;  // the frame being filled
    int filled = 0;
    std::vector<double> lastBass;  // the previous frame's bass bins, log-compressed

    Onsets onsets;
};
}
