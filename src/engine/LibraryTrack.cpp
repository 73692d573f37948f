#include "engine/LibraryTrack.h"
#include "engine/Base64Text.h"

#include <cmath>
#include <cstring>

double LibraryTrack::practiceSpeed (double fraction)
{
    if (! std::isfinite (fraction))
        return 1.0;
    return std::round (juce::jlimit (0.25, 1.5, fraction) * 100.0) / 100.0;
}

namespace
{
    constexpr size_t maxPeakBytes = 1200 * sizeof (float);

    std::vector<float> readPeaks (const juce::String& text)
    {
        juce::MemoryBlock bytes;
        if (! Base64Text::decode (text, bytes, maxPeakBytes) || bytes.isEmpty() || bytes.getSize() % sizeof (float) != 0)
            return {};

        std::vector<float> peaks (bytes.getSize() / sizeof (float));
        std::memcpy (peaks.data(), bytes.getData(), bytes.getSize());
        for (auto& peak : peaks)
            peak = std::isfinite (peak) ? juce::jlimit (0.0f, 1.0f, peak) : 0.0f;
        return peaks;
    }
}

namespace TrackStatusText
{
    namespace
    {
        struct Names
        {
            TrackStatus status;
            const char* code;
            const char* shown;
        };

        // The shown texts are also what sessions stored before the codes.
        constexpr Names names[] = {
            { TrackStatus::waiting, "waiting", "待分析" },
            { TrackStatus::analysing, "analysing", "分析中" },
            { TrackStatus::analysed, "analysed", "已分析" },
            { TrackStatus::failed, "failed", "失败" },
        };
    }

    juce::String shown (TrackStatus status)
    {
        for (const auto& n : names)
            if (n.status == status)
                return juce::String::fromUTF8 (n.shown);
        return {};
    }

    juce::String code (TrackStatus status)
    {
        for (const auto& n : names)
            if (n.status == status)
                return n.code;
        return {};
    }

    TrackStatus read (const juce::String& saved)
    {
        for (const auto& n : names)
            if (saved == n.code || saved == juce::String::fromUTF8 (n.shown))
                return n.status;
        return TrackStatus::waiting;
    }
}

bool LibraryTrack::operator== (const LibraryTrack& other) const
{
    return id == other.id && status == other.status && message == other.message && peaks.size() == other.peaks.size()
           && (peaks.empty() || std::memcmp (peaks.data(), other.peaks.data(), peaks.size() * sizeof (float)) == 0)
           && speed == other.speed && document == other.document;
}

juce::ValueTree LibraryTrack::save() const
{
    juce::ValueTree tree ("TRACK");
    tree.setProperty ("id", id, nullptr);
    tree.setProperty ("status", TrackStatusText::code (status), nullptr);
    tree.setProperty ("message", message, nullptr);
    tree.appendChild (document.save(), nullptr);

    // Raw floats in the machine's byte order: the session never leaves it.
    const juce::MemoryBlock bytes (peaks.data(), peaks.size() * sizeof (float));
    tree.setProperty ("peaks", bytes.toBase64Encoding(), nullptr);
    // Only when set, so that sessions without practice speeds stay as older
    // builds wrote them.
    if (speed != 1.0)
        tree.setProperty ("speed", speed, nullptr);
    return tree;
}

LibraryTrack LibraryTrack::load (const juce::ValueTree& tree)
{
    LibraryTrack track;

    // An empty id could never be told apart from "no current track".
    if (const auto id = tree.getProperty ("id").toString(); id.isNotEmpty())
        track.id = id;

    track.status = TrackStatusText::read (tree.getProperty ("status").toString());
    // The batch that was analysing it did not survive the restart.
    if (track.status == TrackStatus::analysing)
        track.status = TrackStatus::waiting;

    track.message = tree.getProperty ("message").toString();
    track.document = ChordDocument::load (tree.getChildWithName ("VORLA_CHORD_DOCUMENT"));
    track.peaks = readPeaks (tree.getProperty ("peaks").toString());
    // A speed that is not a number (a hand-edited or damaged session) is the
    // song's own rather than whatever a text would convert to.
    const auto speed = tree.getProperty ("speed").toString().trim();
    const bool numeric = speed.isNotEmpty() && speed.containsOnly ("0123456789.eE+-");
    track.speed = numeric ? practiceSpeed (speed.getDoubleValue()) : 1.0;
    return track;
}
