// Times the chord recognition engine on a generated four-minute song, driven
// as the analysis run drives it: through the host SDK's input-domain adapter
// with the engine's preferred block and step sizes at 44100 Hz.
//
// Prints frames per second of the engine's own process (the adapter's FFT
// is timed separately), the time of getRemainingFeatures, the real-time
// factor, the peak memory, and a checksum of every feature so that a change
// to the engine's speed can be checked for an unchanged result.

#include "SongGenerator.h"

#include "recogniser/ChordRecogniser.h"

#include <vamp-hostsdk/PluginInputDomainAdapter.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Time is taken twice: as CPU seconds of the whole process, which is what
// the engine costs one core whatever else runs on the machine (the engine
// may spread its final stage over two threads; their CPU time adds up), and
// as wall-clock seconds, which is what a user waits.
struct Stopwatch
{
    static double cpu()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    static double wall()
    {
        timespec t {};
        clock_gettime (CLOCK_MONOTONIC, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    double cpuStart = cpu();
    double wallStart = wall();

    double cpuSeconds() const { return cpu() - cpuStart; }
    double wallSeconds() const { return wall() - wallStart; }
};

long peakMemoryKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Measures the engine's own share of every process call.
class TimedRecogniser : public ChordRecogniser
{
public:
    using ChordRecogniser::ChordRecogniser;

    FeatureSet process (const float* const* inputBuffers, Vamp::RealTime timestamp) override
    {
        const Stopwatch watch;
        FeatureSet result = ChordRecogniser::process (inputBuffers, timestamp);
        processCpu += watch.cpuSeconds();
        processWall += watch.wallSeconds();
        return result;
    }

    double processCpu = 0.0;
    double processWall = 0.0;
};

// FNV-1a over everything the engine returned.
struct Checksum
{
    std::uint64_t hash = 1469598103934665603ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }

    void add (const Vamp::Plugin::FeatureSet& set)
    {
        for (const auto& [output, features] : set)
        {
            add (&output, sizeof output);
            for (const auto& f : features)
            {
                add (&f.timestamp.sec, sizeof f.timestamp.sec);
                add (&f.timestamp.nsec, sizeof f.timestamp.nsec);
                if (f.hasDuration)
                {
                    add (&f.duration.sec, sizeof f.duration.sec);
                    add (&f.duration.nsec, sizeof f.duration.nsec);
                }
                add (f.values.data(), f.values.size() * sizeof (float));
                add (f.label.data(), f.label.size());
            }
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    const double sampleRate = 44100.0;
    double songSeconds = 240.0;
    if (argc > 1)
        songSeconds = std::atof (argv[1]);
    if (! (songSeconds > 0.0))
    {
        std::fprintf (stderr, "usage: recogniser_bench [song seconds, default 240]\n");
        return 2;
    }

    SongGenerator song (sampleRate, 2.0);
    const long memoryBefore = peakMemoryKiB();

    auto* engine = new TimedRecogniser ((float) sampleRate);
    Vamp::HostExt::PluginInputDomainAdapter adapter (engine); // owns the engine
    adapter.setProcessTimestampMethod (Vamp::HostExt::PluginInputDomainAdapter::ShiftData);
    adapter.setParameter ("useNNLS", 1.0f);
    adapter.setParameter ("usehartesyntax", 0.0f);

    const size_t block = adapter.getPreferredBlockSize();
    const size_t step = adapter.getPreferredStepSize();

    const Stopwatch initialising;
    if (! adapter.initialise (1, step, block))
    {
        std::fprintf (stderr, "the engine did not initialise\n");
        return 1;
    }
    const double initialiseSeconds = initialising.cpuSeconds();

    // A sliding window over the streamed song: each step appends `step` new
    // samples, as the analysis run reads them.
    const size_t total = (size_t) (songSeconds * sampleRate);
    std::vector<float> window (block, 0.0f);
    size_t generated = 0;
    auto refill = [&] (size_t from)
    {
        for (size_t j = from; j < block; ++j)
            window[j] = generated++ < total ? song.next() : 0.0f;
    };
    refill (0);

    size_t frames = 0;
    double adapterCpu = 0.0;
    for (size_t t = 0; t < total; t += step)
    {
        if (t > 0)
        {
            std::memmove (window.data(), window.data() + step, (block - step) * sizeof (float));
            refill (block - step);
        }
        const float* channels[1] = { window.data() };
        const Stopwatch watch;
        adapter.process (channels, Vamp::RealTime::frame2RealTime ((long) t, (unsigned) sampleRate));
        adapterCpu += watch.cpuSeconds();
        ++frames;
    }

    const Stopwatch finishing;
    const Vamp::Plugin::FeatureSet features = adapter.getRemainingFeatures();
    const double remainingCpu = finishing.cpuSeconds();
    const double remainingWall = finishing.wallSeconds();
    const long memoryAfter = peakMemoryKiB();

    Checksum checksum;
    checksum.add (features);
    const auto chords = features.count (0) ? features.at (0).size() : 0;

    const double engineCpu = engine->processCpu + remainingCpu;
    const double engineWall = engine->processWall + remainingWall;
    std::printf ("song                     %.1f s, %zu frames, %zu chord features\n", songSeconds, frames, chords);
    std::printf ("initialise               %.3f s CPU\n", initialiseSeconds);
    std::printf ("process (engine)         %.0f frames/s  (%.3f s CPU)\n", frames / engine->processCpu, engine->processCpu);
    std::printf ("process (with FFT)       %.0f frames/s  (%.3f s CPU)\n", frames / adapterCpu, adapterCpu);
    std::printf ("getRemainingFeatures     %.3f s CPU, %.3f s wall\n", remainingCpu, remainingWall);
    std::printf ("real-time factor         %.0fx on one core (CPU time), %.0fx wall clock, %.0fx one core with FFT\n",
                 songSeconds / engineCpu, songSeconds / engineWall, songSeconds / (adapterCpu + remainingCpu));
    std::printf ("peak memory              %.1f MiB (%.1f MiB before the engine)\n", memoryAfter / 1024.0, memoryBefore / 1024.0);
    std::printf ("result checksum          %016llx\n", (unsigned long long) checksum.hash);
    return 0;
}
