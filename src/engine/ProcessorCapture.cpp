#include "engine/ChordProcessor.h"

#include <cmath>

// Capture inside a host: what the track plays is recorded with the host's
// position and tempo, then opened and analysed like a song from a file. The
// parameter "capture" is the switch, so the editor's button, the host's
// automation and a host's generic controls all turn it on and off; the
// message thread acts on it in service().

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String clockText (double seconds)
    {
        const int whole = (int) std::floor (std::max (seconds, 0.0));
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    // The bar a host position falls in, counted from 1 as hosts show it,
    // with the meter the host gave when recording began.
    int barOf (double quarters, int numerator, int denominator)
    {
        const double barLength = std::max (1, numerator) * 4.0 / std::max (1, denominator);
        return (int) std::floor (quarters / barLength + 1.0e-9) + 1;
    }

    // What the document keeps about how the capture ended.
    juce::String endNote (const CaptureRecorder::Take& take)
    {
        using End = CaptureRecorder::End;
        const auto at = clockText (take.seconds());
        switch (take.end)
        {
            case End::jumped:
                if (! take.hostTimed)
                    break;
                return utf8 ("捕获在 ") + at + utf8 (" 处中断：宿主从第 ")
                       + juce::String (barOf (take.endQuarters, take.numerator, take.denominator))
                       + utf8 (" 小节跳到了第 ") + juce::String (barOf (take.jumpedTo, take.numerator, take.denominator))
                       + utf8 (" 小节（循环或跳转），已保留此前的音频。");
            case End::overrun:
                return utf8 ("磁盘写入跟不上，捕获在 ") + at + utf8 (" 处中断，已保留此前的音频。");
            case End::full:
                return utf8 ("捕获已达 15 分钟上限，之后的音频未录入。");
            case End::failed:
            case End::none:
                break;
        }
        if (! take.hostTimed)
            return utf8 ("宿主没有提供播放位置：MIDI 按导出速度排列，不对齐宿主小节。");
        return {};
    }
}

bool ChordProcessor::canCapture() const
{
    return wrapperType != wrapperType_Undefined && wrapperType != wrapperType_Standalone;
}

juce::File ChordProcessor::captureFolder()
{
    // Beside the lyric drafts: a capture is the user's own recording, which
    // the session (and the host's project) refers to after a restart.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("VORLA/Chord/Captures");
}

bool ChordProcessor::capturing() const
{
    return recorder.active();
}

void ChordProcessor::showCapture (bool on)
{
    // Only a change is told to the host: echoing the value the host has just
    // set would reach it later than its own next change, and undo that.
    if ((parameterValue ("capture") > 0.5f) != on)
        setParameterValue ("capture", on ? 1.0f : 0.0f);
}

bool ChordProcessor::startCapture()
{
    if (recorder.active())
        return true;

    auto refuse = [this] (const juce::String& text)
    {
        setMessage (text);
        showCapture (false);
        return false;
    };

    if (! canCapture())
        return refuse (utf8 ("独立程序没有可捕获的音轨：请在宿主（DAW）中把 VORLA Chord 作为插件加到音轨上。"));
    if (analysing)
        return refuse (utf8 ("请先停止捕获或等待分析完成。"));

    const auto now = juce::Time::getCurrentTime();
    const auto file = captureFolder().getNonexistentChildFile (
        utf8 ("捕获 ") + now.formatted ("%Y-%m-%d %H-%M-%S"), ".wav", false);
    const int channels = juce::jlimit (1, 2, getTotalNumInputChannels());
    juce::String error;
    if (! recorder.start (file, sampleRate, channels, error))
        return refuse (utf8 ("无法开始捕获：") + error);

    captureShown = -1;
    showCapture (true);
    setMessage (utf8 ("捕获已开启：在宿主中播放音轨，结束后点“停止捕获”。"));
    return true;
}

void ChordProcessor::stopCapture()
{
    if (! recorder.active())
    {
        showCapture (false);
        return;
    }
    auto take = recorder.stop();
    showCapture (false);
    finishCapture (take);
}

void ChordProcessor::finishCapture (const CaptureRecorder::Take& take)
{
    if (! take.written)
    {
        take.file.deleteFile();
        setMessage (utf8 ("捕获的音频无法写入磁盘（磁盘已满或无写入权限），这次捕获未保存。"));
        return;
    }
    if (take.seconds() < 0.25)
    {
        take.file.deleteFile();
        setMessage (utf8 ("捕获不到 0.25 秒，未分析：请在宿主中播放音轨后再停止捕获。"));
        return;
    }

    if (! loadAudio (take.file))
        return;

    auto doc = document();
    doc.captured = take.hostTimed;
    doc.hostOrigin = take.hostTimed ? take.origin : 0.0;
    doc.tempo = take.tempo;
    doc.title = take.file.getFileNameWithoutExtension();
    doc.warning = endNote (take);
    replace (doc, false);
    analyse();
}

void ChordProcessor::serviceCapture()
{
    const bool wanted = parameterValue ("capture") > 0.5f;

    if (recorder.active() && recorder.ended.load() != (int) CaptureRecorder::End::none)
        stopCapture();
    else if (recorder.active() && ! wanted)
        stopCapture();
    else if (! recorder.active() && wanted)
        startCapture();
    else if (recorder.active())
    {
        // The status line counts the seconds while the host plays.
        const double seconds = (double) recorder.recorded.load() / sampleRate;
        const int shown = recorder.rolling.load() ? (int) seconds : -2;
        if (shown != captureShown)
        {
            captureShown = shown;
            if (shown >= 0)
                setMessage (utf8 ("正在捕获 ") + clockText (seconds) + utf8 ("（自宿主第 ")
                            + juce::String (recorder.startBar.load())
                            + utf8 (" 小节起）：结束后点“停止捕获”。"));
            else if (seconds > 0.0)
                setMessage (utf8 ("捕获暂停于 ") + clockText (seconds)
                            + utf8 ("：宿主从停下处继续播放即接着录；点“停止捕获”结束并分析。"));
        }
    }

    // The audio thread follows the document's place on the host's timeline.
    if (revision.load() != timelineRevision)
    {
        timelineRevision = revision.load();
        hostTimeline.publish (document());
    }

    // When the host stops, a preview starts where the host left the song.
    if (const double left = hostLeftAt.exchange (-1.0); left >= 0.0 && ! followingHost.load() && ! transport.isPlaying())
        transport.setPosition (left);
}

CaptureRecorder::HostTime ChordProcessor::hostTime (int frames)
{
    // Some hosts say where they are only when it changes (an LV2 host sends a
    // position on a start, a stop, a jump or a new tempo, and expects the
    // plug-in to count on from there): without news the host is where the
    // last block said it would be.
    auto host = lastHost;
    if (host.known && host.playing)
        host.quarters += lastHostFrames / sampleRate * host.bpm / 60.0;
    lastHostFrames = frames;

    auto* head = getPlayHead();
    const auto info = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (! info.hasValue())
    {
        // Stopped stays stopped, playing plays on.
        lastHost = host;
        return host;
    }

    const auto counted = host;
    const bool counting = counted.known && counted.playing;
    host = {};
    host.playing = info->getIsPlaying() || info->getIsRecording();
    if (const auto bpm = info->getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
        host.bpm = *bpm;
    if (const auto meter = info->getTimeSignature(); meter.hasValue() && meter->numerator > 0 && meter->denominator > 0)
    {
        host.numerator = meter->numerator;
        host.denominator = meter->denominator;
    }
    if (const auto quarters = info->getPpqPosition(); quarters.hasValue() && std::isfinite (*quarters))
    {
        host.known = true;
        host.quarters = *quarters;
    }
    else if (const auto bar = info->getBarCount(); bar.hasValue())
    {
        // JUCE's LV2 client passes the bar a host is in but not the beat
        // inside it. A roll starts where the host's sample position puts it
        // at this tempo when that lies in the bar (a session in one tempo),
        // else on the bar line, and is counted on from there; a bar the count
        // does not reach (or overshoots) is a jump, to the start of that bar.
        const double barLength = host.numerator * 4.0 / host.denominator;
        const double barStart = (double) *bar * barLength;
        double start = barStart;
        if (const auto sample = info->getTimeInSamples(); sample.hasValue())
            if (const double q = (double) *sample / sampleRate * host.bpm / 60.0; q >= barStart && q < barStart + barLength)
                start = q;
        host.known = true;
        host.quarters = counting && counted.quarters >= barStart - barLength - 1.0e-6
                                && counted.quarters < barStart + barLength + 1.0e-6
                            ? counted.quarters
                            : start;
    }
    lastHost = host;
    return host;
}
