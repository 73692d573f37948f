#include "analysis/ChordAnalysis.h"

#include "analysis/AudioFormats.h"
#include "analysis/ChordFrames.h"
#include "analysis/ChordSpans.h"
#include "analysis/FaintFinder.h"
#include "analysis/SilenceFinder.h"
#include "recogniser/ChordRecogniser.h"

#include <vamp-hostsdk/PluginInputDomainAdapter.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace ChordAnalysis
{
namespace
{
constexpr double analysisRate = 44100.0;
constexpr double shortestSong = 0.25;
constexpr double longestSong = 900.0;
constexpr double silentLevel = 1.0e-10; // mean square of the song
constexpr double shortestSilence = 1.0;  // seconds below -80 dBFS that make a stretch "N"

// Hiss, hum and room tone between takes lie this far under the song's median
// level; quiet playing (a soft ending, the body of a fade) does not.
constexpr double faintMargin = 45.0;     // decibels
constexpr int faintBlock = 1024;         // samples a level is measured over (23 ms)

// Above any real recording's rate. A header claiming more would make a
// single frame's read buffer grow without bound (a frame spans 16384 samples
// at 44100 Hz, so a rate of 2^31 Hz asks for gigabytes).
constexpr double highestSampleRate = 768000.0;

constexpr const char* unreadable = "无法读取音频，请使用 WAV / AIFF / FLAC 或无 DRM 的 MP3 / M4A。";
constexpr const char* unsupportedLength = "首版支持 0.25 秒至 15 分钟的音频，请先裁切更长文件。";
constexpr const char* engineFailed = "和弦分析器初始化失败。";
constexpr const char* noChordOutput = "找不到和弦分析输出。";
constexpr const char* cancelled = "已取消分析。";

[[noreturn]] void fail (const char* message) { throw std::runtime_error (message); }

// The user's words for a file whose data ends before its header says.
juce::String missingDataWarning (double endsAt, double duration)
{
    const auto mark = ChordDocument::timeText (endsAt);
    const auto missing = juce::String (std::max (duration - endsAt, 0.1), 1);
    return juce::String::fromUTF8 ("音频文件不完整：数据在 ") + mark + juce::String::fromUTF8 (" 处中断，缺少约 ")
         + missing + juce::String::fromUTF8 (" 秒，缺失部分标为 N。");
}

// What tells that a file was cut or written over while it was being read.
// A file replaced by a rename is not: the run keeps reading the one it opened.
// JUCE's modification time counts whole seconds; a change within the
// second the file was written would go unseen.
struct FileState
{
    bool known = false;
    struct stat status {};

    static FileState of (const juce::File& file)
    {
        FileState state;
        state.known = ::stat (file.getFullPathName().toRawUTF8(), &state.status) == 0;
        return state;
    }

    bool differsFrom (const FileState& other) const
    {
       #if JUCE_MAC
        const auto& a = status.st_mtimespec; const auto& b = other.status.st_mtimespec;
       #else
        const auto& a = status.st_mtim; const auto& b = other.status.st_mtim;
       #endif
        return known && other.known
            && (status.st_size != other.status.st_size || a.tv_sec != b.tv_sec || a.tv_nsec != b.tv_nsec);
    }
};

void failIfCancelled (const std::atomic<bool>& cancel)
{
    if (cancel.load())
        fail (cancelled);
}

int outputIndex (const Vamp::Plugin::OutputList& outputs, const char* identifier)
{
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].identifier == identifier)
            return (int) i;
    return -1;
}

void collect (Vamp::Plugin::FeatureSet& set, int output, Vamp::Plugin::FeatureList& into)
{
    if (output < 0)
        return;
    auto found = set.find (output);
    if (found != set.end())
        into.insert (into.end(), std::make_move_iterator (found->second.begin()),
                     std::make_move_iterator (found->second.end()));
}
} // namespace

ChordDocument run (const juce::File& file, double bpm, std::atomic<float>& progress, const std::atomic<bool>& cancel,
                   const SongTaps& taps)
{
    const auto opened = FileState::of (file);
    auto reader = AudioFormats::open (file);
    // A reader without channels would leave nothing to average.
    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate > highestSampleRate)
        fail (unreadable);

    ChordDocument document;
    document.source = file.getFullPathName();
    document.duration = (double) reader->lengthInSamples / reader->sampleRate;
    document.bpm = bpm;
    if (! std::isfinite (document.duration) || document.duration < shortestSong || document.duration > longestSong)
        fail (unsupportedLength);

    // A file cut short is analysed as far as it goes; what is missing is
    // said, not guessed at. Nothing there at all is no audio.
    const auto present = AudioFormats::presentLength (*reader);
    if (present <= 0)
        fail (unreadable);
    auto cutAt = present < reader->lengthInSamples ? (double) present / reader->sampleRate : document.duration;

    // The adapter owns the recogniser and hands it windowed spectra; shifting
    // the data rather than the timestamps centres each window on its time.
    Vamp::HostExt::PluginInputDomainAdapter engine (new ChordRecogniser ((float) analysisRate));
    engine.setProcessTimestampMethod (Vamp::HostExt::PluginInputDomainAdapter::ShiftData);
    engine.setParameter ("useNNLS", 1.0f);
    engine.setParameter ("usehartesyntax", 0.0f);
    const auto blockSize = engine.getPreferredBlockSize();
    const auto stepSize = engine.getPreferredStepSize();
    if (! engine.initialise (1, stepSize, blockSize))
        fail (engineFailed);

    const auto outputs = engine.getOutputDescriptors();
    const auto chordOutput = outputIndex (outputs, "simplechord");
    const auto likelihoodOutput = outputIndex (outputs, "loglikelihood");
    if (chordOutput < 0)
        fail (noChordOutput);

    const auto total = (juce::int64) std::ceil (document.duration * analysisRate);
    const auto step = (juce::int64) stepSize;
    ChordFrames frames (*reader, analysisRate, (int) blockSize, &taps.source);

    Vamp::Plugin::FeatureList chords, likelihoods;
    likelihoods.reserve ((size_t) (total / step + 2));
    double energy = 0.0;
    juce::int64 counted = 0;
    SilenceFinder silence ((juce::int64) (shortestSilence * analysisRate));
    FaintFinder faint ((juce::int64) (shortestSilence * analysisRate), faintBlock, faintMargin);

    // A file cut short or written over while it is read gives silence or
    // another song from then on; the frames from the first one read after
    // the change are not this song.
    juce::int64 changedAt = -1;

    for (juce::int64 t = 0; t < total; t += step)
    {
        failIfCancelled (cancel);
        if (changedAt < 0 && FileState::of (file).differsFrom (opened))
            changedAt = t;

        const float* frame = frames.at (t);

        // Each sample of the song counts once, in the frame that starts at
        // or before it.
        const auto fresh = (int) std::min (step, total - t);
        for (int j = 0; j < fresh; ++j)
            energy += (double) frame[j] * (double) frame[j];
        counted += fresh;
        silence.add (frame, fresh, t);
        faint.add (frame, fresh);
        if (taps.mono)
            taps.mono (frame, fresh);

        auto features = engine.process (&frame, Vamp::RealTime::frame2RealTime ((long) t, (unsigned int) analysisRate));
        collect (features, chordOutput, chords);
        collect (features, likelihoodOutput, likelihoods);

        progress.store ((float) (0.02 + 0.55 * (double) t / (double) total));
    }

    if (changedAt >= 0)
        cutAt = std::min (cutAt, (double) changedAt / analysisRate);
    if (cutAt < document.duration)
        document.warning = missingDataWarning (cutAt, document.duration);

    if (energy / (double) std::max<juce::int64> (counted, 1) < silentLevel)
    {
        // Nothing to hear: the whole song is one unknown stretch, exactly as
        // if the recogniser had found no chord at all.
        document.chords = buildSpans ({}, {}, document.duration);
        progress.store (1.0f);
        return document;
    }

    failIfCancelled (cancel);
    progress.store (0.6f);
    auto remaining = engine.getRemainingFeatures();
    collect (remaining, chordOutput, chords);
    collect (remaining, likelihoodOutput, likelihoods);
    failIfCancelled (cancel);
    progress.store (0.94f);

    document.chords = buildSpans (chords, likelihoods, document.duration);
    for (auto stretches : { silence.finish (total), faint.finish (total) })
        for (const auto& stretch : stretches)
            document.chords = markNoChord (document.chords, (double) stretch.start / analysisRate,
                                           std::min ((double) stretch.end / analysisRate, document.duration));
    document.chords = markNoChord (document.chords, cutAt, document.duration);
    progress.store (1.0f);
    return document;
}
}
