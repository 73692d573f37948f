// Generates a 4-minute 44.1 kHz stereo song with its MP3 and M4A encodings,
// then times what a chord job does (the chord run alone; the whole job, whose
// one reading of the song feeds the chords, the beats and the waveform; the
// tempo-only job and the waveform peaks as passes of their own) and opening
// and reading each file.
// Every measurement runs in a child process of its own so that its peak
// memory is its own. With --long, the song lasts 15 minutes instead.
//
// The "libraries" task times only the work the job must hand to the
// libraries it is bound to, with nothing of ours around it: the Vamp input
// adapter's window and FFT for every frame (wrapping a plug-in that does
// nothing) and qm-dsp's onset function and beat tracker over the song.
// Whatever we do to our own code, the job cannot be faster.
//
// The folder case runs the command line (`--analyse FOLDER --jobs N`) on
// sixteen copies of the song, once with one job and once with two, each in a
// child process of its own: throughput of two jobs against one, and the
// peak memory of the whole process per job. `--folder` runs only that case.

#include "analysis/AudioFormats.h"
#include "analysis/ChordAnalysis.h"
#include "analysis/ChordJob.h"
#include "analysis/SongBeats.h"
#include "cli/CliCommand.h"
#include "engine/WaveformPeaks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#include <vamp-hostsdk/PluginInputDomainAdapter.h>

#include <sys/resource.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace
{
constexpr double rate = 44100.0;
double songSeconds = 240.0;

// Four bars per chord of C, Am, F, G at 120 BPM, with a kick on every beat
// and a hi-hat between: enough harmony and rhythm to keep both runs busy.
float song (int channel, juce::int64 sample)
{
    static const double chords[4][3] = { { 261.63, 329.63, 392.00 }, { 220.00, 261.63, 329.63 },
                                         { 174.61, 220.00, 261.63 }, { 196.00, 246.94, 293.66 } };
    const auto t = (double) sample / rate;
    const auto beat = std::fmod (t, 0.5);
    const auto& chord = chords[(int) (t / 8.0) % 4];

    double x = 0.0;
    for (auto f : chord)
        x += 0.12 * std::sin (juce::MathConstants<double>::twoPi * f * t * (channel == 0 ? 1.0 : 1.001));
    x += 0.5 * std::sin (juce::MathConstants<double>::twoPi * 60.0 * beat) * std::exp (-beat / 0.05);
    const auto offBeat = std::fmod (t + 0.25, 0.5);
    x += 0.05 * ((double) ((sample * 1103515245 + 12345) % 2001) / 1000.0 - 1.0) * std::exp (-offBeat / 0.01);
    return (float) x;
}

void writeSong (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, 44100);
    const auto length = (juce::int64) (songSeconds * rate);
    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), length - start);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                block.setSample (c, i, song (c, start + i));
        writer->writeFromAudioSampleBuffer (block, 0, count);
    }
}

bool run (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return false;
    output = child.readAllProcessOutput();
    return child.getExitCode() == 0;
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    return AudioFormats::open (file);
}

// Reads the file in windows of `window` samples, `step` apart, as a run does.
void readWindows (const juce::File& file, int window, int step)
{
    auto reader = open (file);
    if (reader == nullptr)
        throw std::runtime_error ("cannot open " + file.getFullPathName().toStdString());
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, window);
    for (juce::int64 start = 0; start < reader->lengthInSamples; start += step)
        reader->read (&buffer, 0, window, start, true, true);
}

// A frequency-domain plug-in with the chord engine's block and step sizes
// that ignores what it is given, so that only the adapter's work is timed.
class IdlePlugin final : public Vamp::Plugin
{
public:
    IdlePlugin() : Vamp::Plugin (44100.0f) {}
    std::string getIdentifier() const override { return "idle"; }
    std::string getName() const override { return "idle"; }
    std::string getDescription() const override { return {}; }
    std::string getMaker() const override { return {}; }
    int getPluginVersion() const override { return 1; }
    std::string getCopyright() const override { return {}; }
    InputDomain getInputDomain() const override { return FrequencyDomain; }
    size_t getPreferredBlockSize() const override { return 16384; }
    size_t getPreferredStepSize() const override { return 2048; }
    bool initialise (size_t, size_t, size_t) override { return true; }
    void reset() override {}
    OutputList getOutputDescriptors() const override { return {}; }
    FeatureSet process (const float* const*, Vamp::RealTime) override { return {}; }
    FeatureSet getRemainingFeatures() override { return {}; }
};

struct LibraryInput
{
    std::vector<float> song;  // mono at 44100 Hz
};

LibraryInput libraryInput()
{
    LibraryInput input;
    const auto length = (size_t) (songSeconds * rate);
    input.song.resize (length + 16384);
    for (size_t i = 0; i < length; ++i)
        input.song[i] = 0.5f * (song (0, (juce::int64) i) + song (1, (juce::int64) i));
    return input;
}

void libraries (const LibraryInput& input)
{
    Vamp::HostExt::PluginInputDomainAdapter adapter (new IdlePlugin());
    adapter.setProcessTimestampMethod (Vamp::HostExt::PluginInputDomainAdapter::ShiftData);
    if (! adapter.initialise (1, 2048, 16384))
        throw std::runtime_error ("the adapter did not initialise");
    const auto total = input.song.size() - 16384;
    for (size_t t = 0; t < total; t += 2048)
    {
        const float* frame = input.song.data() + t;
        adapter.process (&frame, Vamp::RealTime::frame2RealTime ((long) t, 44100));
    }

    // The beat tracker's share: the onset function every 512 samples, then
    // the tracker over it, as BeatOnsets and BeatPlacement call them.
    DFConfig config {};
    config.stepSize = 512;
    config.frameLength = 1024;
    config.DFType = DF_SPECDIFF;
    config.dbRise = 3.0;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction detection (config);
    std::vector<double> frame (1024), onsets;
    for (size_t t = 0; t + 1024 < input.song.size(); t += 512)
    {
        std::copy (input.song.begin() + (long) t, input.song.begin() + (long) t + 1024, frame.begin());
        onsets.push_back (detection.processTimeDomain (frame.data()));
    }
    TempoTrackV2 tracker (44100.0f, 512);
    std::vector<double> periods (onsets.size(), 0.0), tempi, beats;
    tracker.calculateBeatPeriod (onsets, periods, tempi, 120.0, false);
    tracker.calculateBeats (onsets, periods, beats, 0.9, 4.0);
    std::cerr << beats.size() << " beats\n";
}

// Child: one task on one file; prints seconds and peak memory in KiB.
int measure (const juce::String& task, const juce::File& file)
{
    LibraryInput prepared;
    if (task == "libraries")
        prepared = libraryInput();

    const auto cpu = []
    {
        rusage u {};
        getrusage (RUSAGE_SELF, &u);
        return (double) u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1.0e6 + (double) u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1.0e6;
    };
    const auto cpuStarted = cpu();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::atomic<bool> never { false };
    std::atomic<float> progress { 0.0f };
    if (task == "libraries")
    {
        libraries (prepared);
    }
    else if (task == "chord")
    {
        const auto result = ChordAnalysis::run (file, 120.0, progress, never);
        std::cerr << result.chords.size() << " spans\n";
    }
    else if (task == "peaks")
    {
        if (WaveformPeaks::compute (file, never).size() != (size_t) WaveformPeaks::bins)
            throw std::runtime_error ("no peaks for " + file.getFullPathName().toStdString());
    }
    else if (task == "job")
    {
        auto reader = open (file);
        if (reader == nullptr)
            throw std::runtime_error ("cannot open " + file.getFullPathName().toStdString());
        ChordDocument copy;
        copy.source = file.getFullPathName();
        copy.duration = (double) reader->lengthInSamples / reader->sampleRate;
        reader.reset();
        // The window's job: one reading feeds the chords, the beats and the
        // waveform's peaks.
        WaveformPeaks::Accumulator waveform;
        const auto result = ChordJob::run (copy, progress, never, [] (const juce::String&) {},
                                           [&waveform] (const float* const* channels, int count, juce::int64 start,
                                                        int n, juce::int64 length)
                                           { waveform.add (channels, count, start, n, length); });
        if (waveform.finish().size() != (size_t) WaveformPeaks::bins)
            throw std::runtime_error ("no peaks for " + file.getFullPathName().toStdString());
        std::cerr << result.chords.size() << " spans, " << result.detectedBpm << " BPM\n";
    }
    else if (task == "tempo")
    {
        std::atomic<bool> cancel { false };
        const auto result = SongBeats::run (file, {}, cancel, nullptr);
        std::cerr << result.bpm << " BPM, " << result.grid.size() << " beats\n";
    }
    else if (task == "open")
    {
        if (open (file) == nullptr)
            throw std::runtime_error ("cannot open " + file.getFullPathName().toStdString());
    }
    else if (task == "read")
    {
        readWindows (file, 65536, 65536);
    }
    else
    {
        readWindows (file, 16390, 2048);
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    std::cout << seconds << " " << usage.ru_maxrss << " " << (cpu() - cpuStarted) << "\n";
    return 0;
}
// Child: the command line on a folder with `jobs` jobs; prints seconds, peak
// memory in KiB and CPU seconds, as measure does.
int measureFolder (const juce::String& jobs, const juce::File& folder, const juce::File& out)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::ostringstream quiet, errors;
    const auto status = CliCommand::run ({ "vorla-chord", "--analyse", folder.getFullPathName(), "--out", out.getFullPathName(),
                                                "--jobs", jobs, "--force", "--quiet" }, quiet, errors);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (status != 0)
        return (std::cerr << errors.str(), 1);

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto cpu = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1.0e6 + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1.0e6;
    std::cout << seconds << " " << usage.ru_maxrss << " " << cpu << "\n";
    return 0;
}

// Sixteen songs through the command line with one job, then with two.
int folderCase (const juce::File& folder, const juce::File& wav)
{
    constexpr int songs = 16;
    const auto library = folder.getChildFile ("songs");
    library.createDirectory();
    for (int i = 0; i < songs; ++i)
    {
        const auto copy = library.getChildFile ("song-" + juce::String (i).paddedLeft ('0', 2) + ".wav");
        if (! copy.existsAsFile() && ! wav.copyFileTo (copy))
            return (std::cerr << "cannot copy the song into " << library.getFullPathName() << "\n", 1);
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::cout << "folder: " << songs << " songs of " << songSeconds << " s through --analyse FOLDER --jobs N"
              << " (" << juce::SystemStats::getNumCpus() << " cores)\n"
              << "jobs   seconds   songs/min   x real time   CPU s   peak MB   peak MB per job\n";
    double secondsFor[3] = {};
    for (int jobs : { 1, 2 })
    {
        juce::String output;
        if (! run ({ self, "--measure-folder", juce::String (jobs), library.getFullPathName(),
                     folder.getChildFile ("out-" + juce::String (jobs)).getFullPathName() }, output))
            return (std::cerr << "the folder with " << jobs << " jobs failed: " << output << "\n", 1);
        const auto fields = juce::StringArray::fromTokens (output, false);
        const auto seconds = fields[0].getDoubleValue();
        const auto peakMB = fields[1].getDoubleValue() / 1024.0;
        secondsFor[jobs] = seconds;
        std::cout << juce::String (jobs).paddedLeft (' ', 4)
                  << juce::String (seconds, 2).paddedLeft (' ', 10)
                  << juce::String (songs * 60.0 / seconds, 2).paddedLeft (' ', 12)
                  << juce::String (juce::roundToInt (songs * songSeconds / seconds)).paddedLeft (' ', 14)
                  << juce::String (fields[2].getDoubleValue(), 2).paddedLeft (' ', 8)
                  << juce::String (peakMB, 1).paddedLeft (' ', 10)
                  << juce::String (peakMB / jobs, 1).paddedLeft (' ', 18) << "\n";
    }
    std::cout << "--jobs 2 against --jobs 1: " << juce::String (secondsFor[1] / secondsFor[2], 2) << "x the throughput\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--measure")
        return measure (argv[2], juce::File (argv[3]));
    if (argc == 5 && juce::String (argv[1]) == "--measure-folder")
        return measureFolder (argv[2], juce::File (argv[3]), juce::File (argv[4]));

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const bool longSong = args.contains ("--long");
    const bool folderOnly = args.contains ("--folder");
    args.removeString ("--long");
    args.removeString ("--folder");
    if (longSong)
        songSeconds = 900.0;

    const auto folder = args.size() > 0 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]))
                                        : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                              .getChildFile (longSong ? "vorla-analysis-bench-15min" : "vorla-analysis-bench");
    folder.createDirectory();

    const auto wav = folder.getChildFile ("song.wav");
    const auto mp3 = folder.getChildFile ("song.mp3");
    const auto m4a = folder.getChildFile ("song.m4a");
    juce::String output;
    if (! wav.existsAsFile())
        writeSong (wav);
    if (! mp3.existsAsFile() && ! run ({ "ffmpeg", "-nostdin", "-v", "error", "-i", wav.getFullPathName(), "-c:a", "libmp3lame", "-b:a", "192k", mp3.getFullPathName() }, output))
        return (std::cerr << "ffmpeg failed: " << output << "\n", 1);
    if (! m4a.existsAsFile() && ! run ({ "ffmpeg", "-nostdin", "-v", "error", "-i", wav.getFullPathName(), "-c:a", "aac", "-b:a", "192k", m4a.getFullPathName() }, output))
        return (std::cerr << "ffmpeg failed: " << output << "\n", 1);

    if (folderOnly)
        return folderCase (folder, wav);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::cout << "song: " << songSeconds << " s, 44.1 kHz stereo, in " << folder.getFullPathName() << "\n"
              << "task       format   seconds   x real time   CPU s   x real time (CPU)   peak MB\n";

    // open: making a reader (FFmpeg walks the file's packets once);
    // read: front to back in 65536-sample blocks;
    // windows: 16 390-sample windows every 2048 samples, as the chord run reads;
    // job: the chord job as the app runs it (chords, beats and peaks from one reading);
    // tempo: the tempo-only job (beats and bars from a reading of its own);
    // libraries: the adapter and the beat tracker's library calls alone (no file is read).
    const auto tasks = longSong ? juce::StringArray { "job" }
                                : juce::StringArray { "chord", "tempo", "peaks", "job", "open", "read", "windows", "libraries" };
    std::map<juce::String, double> cpuSeconds; // "task format"
    for (const auto& task : tasks)
        for (const auto& file : { wav, mp3, m4a })
        {
            if (task == "libraries" && file != wav)
                continue;
            // The best of three runs, as other work on the machine only ever
            // adds time; peak memory is the largest seen.
            double seconds = 0.0, cpuSecondsTaken = 0.0, peakKiB = 0.0;
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                if (! run ({ self, "--measure", task, file.getFullPathName() }, output))
                    return (std::cerr << task << " failed on " << file.getFileName() << ": " << output << "\n", 1);
                const auto fields = juce::StringArray::fromTokens (output, false);
                seconds = attempt == 0 ? fields[0].getDoubleValue() : std::min (seconds, fields[0].getDoubleValue());
                cpuSecondsTaken = attempt == 0 ? fields[2].getDoubleValue() : std::min (cpuSecondsTaken, fields[2].getDoubleValue());
                peakKiB = std::max (peakKiB, fields[1].getDoubleValue());
            }
            cpuSeconds[task + " " + file.getFileExtension().substring (1)] = cpuSecondsTaken;
            std::cout << task.paddedRight (' ', 11) << file.getFileExtension().substring (1).paddedRight (' ', 9)
                      << juce::String (seconds, 3).paddedLeft (' ', 7)
                      << juce::String (juce::roundToInt (songSeconds / seconds)).paddedLeft (' ', 14)
                      << juce::String (cpuSecondsTaken, 3).paddedLeft (' ', 8)
                      << juce::String (juce::roundToInt (songSeconds / cpuSecondsTaken)).paddedLeft (' ', 20)
                      << juce::String (peakKiB / 1024.0, 1).paddedLeft (' ', 10) << "\n";
        }

    if (! longSong)
    {
        const auto both = cpuSeconds["job wav"];
        std::cout << "chord job, WAV: " << juce::String (both, 3) << " s CPU, "
                  << juce::roundToInt (songSeconds / both) << "x real time; the libraries alone allow at most "
                  << juce::roundToInt (songSeconds / cpuSeconds["libraries wav"]) << "x\n";
        for (const auto* format : { "mp3", "m4a" })
            std::cout << format << " against WAV: "
                      << juce::String (cpuSeconds[juce::String ("job ") + format] / both, 2)
                      << "x the time\n";
        return folderCase (folder, wav);
    }
    return 0;
}
