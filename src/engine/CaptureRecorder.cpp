#include "engine/CaptureRecorder.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    // Seconds of audio the ring holds: the disk thread empties it every few
    // milliseconds, so only a stalled disk fills it.
    constexpr double ringSeconds = 8.0;
    constexpr int diskIntervalMs = 20;
    // A host that changes tempo every block (a ramp) still gets a map, up to
    // this many changes; later ones keep the last tempo.
    constexpr size_t mostTempoChanges = 16384;
    // How far the host may stray from where its last block said it would be
    // before it counts as a jump: hosts round their positions, and a tempo
    // change inside a block moves the next start a little.
    constexpr double jumpToleranceSeconds = 0.02;
}

CaptureRecorder::CaptureRecorder() = default;

CaptureRecorder::~CaptureRecorder()
{
    if (active())
        stop();
    diskThread.stopThread (3000);
}

bool CaptureRecorder::start (const juce::File& file, double sampleRate, int channels, juce::String& error)
{
    if (active())
    {
        error = juce::String::fromUTF8 ("已在捕获中。");
        return false;
    }

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
    {
        error = made.getErrorMessage();
        return false;
    }

    auto out = std::make_unique<juce::FileOutputStream> (file);
    if (out->failedToOpen() || ! out->setPosition (0) || out->truncate().failed())
    {
        error = out->getStatus().getErrorMessage();
        if (error.isEmpty())
            error = file.getFullPathName();
        return false;
    }

    rate = sampleRate;
    channelsWritten = juce::jlimit (1, 2, channels);
    // 32-bit float: the host's samples exactly as they came.
    std::unique_ptr<juce::AudioFormatWriter> made (juce::WavAudioFormat().createWriterFor (
        out.get(), rate, (unsigned int) channelsWritten, 32, {}, 0));
    if (made == nullptr)
    {
        error = juce::String::fromUTF8 ("无法创建捕获文件。");
        out.reset();
        file.deleteFile();
        return false;
    }
    out.release();   // the writer owns the stream now
    stream = std::move (made);
    target = file;

    const int ringSamples = (int) std::ceil (ringSeconds * rate);
    ring.setSize (channelsWritten, ringSamples);
    fifo.setTotalSize (ringSamples);
    fifo.reset();
    points.assign (mostTempoChanges, TempoPoint());
    pointCount = 0;
    limit = (juce::int64) std::floor (longestSeconds * rate);
    begun = false;
    hostTimed = true;
    origin = lastQuarters = lastBpm = endQuarters = jumpedTo = 0.0;
    lastFrames = 0;
    numerator = denominator = 4;
    recorded = 0;
    rolling = false;
    ended = (int) End::none;
    writeFailed = false;
    startBar = 1;

    diskThread.addTimeSliceClient (this);
    if (! diskThread.isThreadRunning())
        diskThread.startThread();

    armed = true;
    return true;
}

void CaptureRecorder::record (const float* const* channels, int channelCount, int frames, const HostTime& host, bool offline)
{
    // Set before `armed` is read, so stop() can tell when this has left.
    inRecord = true;
    if (! armed.load() || ! host.playing)
    {
        rolling = false;
        inRecord = false;
        return;
    }

    if (! begun)
    {
        begun = true;
        hostTimed = host.known;
        origin = host.known ? host.quarters : 0.0;
        numerator = host.numerator;
        denominator = host.denominator;
        const double barLength = std::max (1, numerator) * 4.0 / std::max (1, denominator);
        startBar = (int) std::floor (origin / barLength + 1.0e-9) + 1;
        if (host.known)
            points[pointCount++] = TempoPoint { 0.0, host.quarters, host.bpm, 0 };
    }
    else if (hostTimed)
    {
        const double expected = lastQuarters + lastFrames / rate * lastBpm / 60.0;
        const double tolerance = std::max (jumpToleranceSeconds, lastFrames / rate) * lastBpm / 60.0;
        if (! host.known || std::abs (host.quarters - expected) > tolerance)
        {
            endQuarters = expected;
            finish (End::jumped, host.known ? host.quarters : expected);
            inRecord = false;
            return;
        }
        if (std::abs (host.bpm - lastBpm) > 1.0e-6 && pointCount < points.size())
            points[pointCount++] = TempoPoint { (double) recorded.load() / rate, host.quarters, host.bpm, 0 };
    }

    const int n = (int) std::min ((juce::int64) frames, limit - recorded.load());
    // Offline there is no deadline to miss: the disk thread empties the
    // ring every few milliseconds (ten seconds without progress is a stall).
    for (int waited = 0; offline && fifo.getFreeSpace() < n && ! writeFailed.load() && waited < 10000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    if (size1 + size2 < n)
    {
        endQuarters = host.quarters;
        finish (End::overrun, host.quarters);
        inRecord = false;
        return;
    }

    for (int ch = 0; ch < channelsWritten; ++ch)
    {
        if (channelCount <= 0)
        {
            ring.clear (ch, start1, size1);
            ring.clear (ch, start2, size2);
            continue;
        }
        const float* from = channels[std::min (ch, channelCount - 1)];
        ring.copyFrom (ch, start1, from, size1);
        ring.copyFrom (ch, start2, from + size1, size2);
    }
    fifo.finishedWrite (size1 + size2);
    recorded += n;
    rolling = true;

    lastQuarters = host.quarters;
    lastBpm = host.bpm;
    lastFrames = n;

    if (recorded.load() >= limit)
    {
        endQuarters = host.quarters + n / rate * host.bpm / 60.0;
        finish (End::full, endQuarters);
    }
    else if (writeFailed.load())
    {
        endQuarters = host.quarters;
        finish (End::failed, endQuarters);
    }
    inRecord = false;
}

void CaptureRecorder::finish (End why, double hostNow)
{
    jumpedTo = hostNow;
    armed = false;
    rolling = false;
    ended = (int) why;
}

int CaptureRecorder::drain()
{
    const int ready = fifo.getNumReady();
    if (ready <= 0)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    bool ok = stream->writeFromAudioSampleBuffer (ring, start1, size1);
    if (size2 > 0)
        ok = stream->writeFromAudioSampleBuffer (ring, start2, size2) && ok;
    fifo.finishedRead (size1 + size2);
    if (! ok)
        writeFailed = true;
    return size1 + size2;
}

int CaptureRecorder::useTimeSlice()
{
    drain();
    return diskIntervalMs;
}

CaptureRecorder::Take CaptureRecorder::stop()
{
    Take take;
    if (! active())
        return take;

    armed = false;
    while (inRecord.load())
        std::this_thread::yield();

    // Waits for a slice the disk thread is in; then the rest of the ring.
    diskThread.removeTimeSliceClient (this);
    while (drain() > 0)
    {
    }
    // Closing writes the header with the final length.
    const bool flushed = stream->flush();
    stream.reset();

    take.file = target;
    take.samples = recorded.load();
    take.sampleRate = rate;
    take.hostTimed = begun && hostTimed;
    take.origin = origin;
    take.numerator = numerator;
    take.denominator = denominator;
    take.end = (End) ended.load();
    take.endQuarters = endQuarters;
    take.jumpedTo = jumpedTo;
    take.written = flushed && ! writeFailed.load();
    if (take.hostTimed)
        for (size_t i = 0; i < pointCount; ++i)
            take.tempo.add (points[i]);

    rolling = false;
    points.clear();
    points.shrink_to_fit();
    ring.setSize (1, 1);
    return take;
}
