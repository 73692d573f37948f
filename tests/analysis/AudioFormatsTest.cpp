#include "Fixtures.h"

#include "analysis/FFmpegAudioFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <map>
#include <random>

namespace
{
using fixtures::TempFolder;

// A tone plus a sweep: the sweep has no period, so the encoded file can only
// line up with the original at one offset.
float testSignal (int channel, juce::int64 sample, double rate, juce::int64 length)
{
    const auto t = (double) sample / rate;
    const auto span = (double) length / rate;
    const auto sweepTime = channel == 0 ? t : span - t;
    const auto tone = std::sin (juce::MathConstants<double>::twoPi * (channel == 0 ? 440.0 : 660.0) * t);
    const auto sweep = std::sin (juce::MathConstants<double>::twoPi * (100.0 * sweepTime + 3900.0 * sweepTime * sweepTime / (2.0 * span)));
    return (float) (0.3 * tone + 0.3 * sweep);
}

struct Source
{
    const char* name;
    double rate;
    int channels;
    juce::int64 length;
};

struct Codec
{
    const char* name;
    const char* extension;
    juce::StringArray arguments;
    bool lossless;
    bool lengthFromEditList;
    float seekTolerance;
};

void PrintTo (const Source& s, std::ostream* out) { *out << s.name; }
void PrintTo (const Codec& c, std::ostream* out) { *out << c.name; }

const Source sources[] = {
    { "stereo44k1s", 44100.0, 2, 44100 },
    { "mono48kOdd",  48000.0, 1, 59257 },
    { "justUnderAQuarterSecond", 44100.0, 2, 11021 },
};

const Codec codecs[] = {
    { "mp3",  ".mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, false, false, 0.0f },
    { "aac",  ".m4a", { "-c:a", "aac", "-b:a", "192k" }, false, true, 0.05f },
    { "aacWithoutNoise", ".m4a", { "-c:a", "aac", "-b:a", "192k", "-aac_pns", "0" }, false, true, 0.0f },
    { "alac", ".m4a", { "-c:a", "alac" }, true, false, 0.0f },
};

TempFolder& folder()
{
    static TempFolder f;
    return f;
}

juce::File sourceFile (const Source& s)
{
    static std::map<juce::String, juce::File> made;
    auto& file = made[s.name];
    if (file == juce::File())
        file = fixtures::write (folder() / (juce::String (s.name) + ".wav"), s.rate, s.channels, s.length,
                                [&] (int c, juce::int64 i) { return testSignal (c, i, s.rate, s.length); });
    return file;
}

juce::File encodedFile (const Source& s, const Codec& c)
{
    static std::map<juce::String, juce::File> made;
    const auto name = juce::String (s.name) + "-" + c.name + c.extension;
    auto& file = made[name];
    if (file == juce::File())
        file = fixtures::encode (sourceFile (s), folder() / name, c.arguments);
    return file;
}

// The offset at which `decoded` matches `original` best, searched over more
// than any encoder's priming.
int bestLag (const float* original, const float* decoded, int length)
{
    const int reach = 2500, span = std::min (8192, length - 2 * reach - 1), from = reach;
    int best = 0;
    double bestScore = -1.0e30;
    for (int lag = -reach; lag <= reach; ++lag)
    {
        double score = 0.0;
        for (int i = from; i < from + span; ++i)
            score += (double) original[i] * decoded[i + lag];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

class EncodedFile : public testing::TestWithParam<std::tuple<Source, Codec>>
{
protected:
    const Source& source() const { return std::get<0> (GetParam()); }
    const Codec& codec() const { return std::get<1> (GetParam()); }
    juce::File file() const { return encodedFile (source(), codec()); }
};

// FFmpeg's encoders put priming in front of the audio (MP3 1105 samples with
// LAME's decoder delay, AAC 1024) and pad the last frame. LAME records both in
// its Info tag and the MP4 muxer in the edit list, so the original length is
// recoverable, and the decoded audio lines up with the original at offset 0
// only if the priming was dropped.
//
// AAC in M4A is the one case where the file itself does not keep the exact
// length. FFmpeg's MP4 muxer writes the edit list in the movie's timescale of
// 1/1000 s, cutting the length to a whole millisecond of the sample table's
// (59 257 samples at 48 kHz play as 59 232), and its AAC encoder can give the
// last packet a few samples more than it was fed (11 021 samples come out as
// 11 025). The reader plays what the edit list says, as any MP4 player does:
// within a millisecond of the original. MP3 (LAME's Info tag) and ALAC (no
// priming, no edit list) keep the length exactly.
void expectOriginalLength (juce::int64 length, const Source& s, const Codec& c)
{
    if (c.lengthFromEditList)
        EXPECT_LE (std::abs (length - s.length), (juce::int64) s.rate / 1000);
    else
        EXPECT_EQ (length, s.length);
}

TEST_P (EncodedFile, HasTheOriginalLengthAndLinesUpWithIt)
{
    auto reader = fixtures::open (file());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "FFmpeg audio");
    expectOriginalLength (reader->lengthInSamples, source(), codec());
    EXPECT_EQ (reader->sampleRate, source().rate);
    EXPECT_EQ (reader->numChannels, (unsigned int) source().channels);

    auto decoded = fixtures::readAll (*reader);
    auto original = fixtures::readAll (*fixtures::open (sourceFile (source())));
    const auto common = std::min (decoded.getNumSamples(), original.getNumSamples());

    for (int c = 0; c < source().channels; ++c)
    {
        const auto* o = original.getReadPointer (c);
        const auto* d = decoded.getReadPointer (c);
        if (codec().lossless)
        {
            for (int i = 0; i < common; ++i)
                ASSERT_EQ (d[i], o[i]) << "channel " << c << " sample " << i;
        }
        else
        {
            EXPECT_EQ (bestLag (o, d, common), 0) << "channel " << c;

            // Away from the ends, where encoders smear the first and last frames.
            double error = 0.0, signal = 0.0;
            for (int i = 2048; i < common - 2048; ++i)
            {
                error += (d[i] - o[i]) * (d[i] - o[i]);
                signal += o[i] * o[i];
            }
            EXPECT_LT (error, 0.01 * signal) << "channel " << c;
        }
    }
}

// MP3 and ALAC decode to the very same samples after a seek. FFmpeg's AAC
// encoder substitutes noise for some bands, and the decoder draws that noise
// from a generator that runs on from the start of the file, so after a seek
// those bands differ slightly: same position, same signal, different noise.
// A read one sample off would miss by far more (the sweep moves ~0.1 per
// sample at its top).
TEST_P (EncodedFile, ReadsAtAnyPositionMatchTheFrontToBackRead)
{
    auto reference = fixtures::readAll (*fixtures::open (file()));
    auto reader = fixtures::open (file());
    ASSERT_NE (reader, nullptr);
    const auto length = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    const auto tolerance = codec().seekTolerance;

    std::mt19937 random (1234);
    juce::AudioBuffer<float> got (channels, 20000);
    for (int read = 0; read < 300; ++read)
    {
        const auto start = std::uniform_int_distribution<juce::int64> (-2000, length + 2000) (random);
        const auto count = std::uniform_int_distribution<int> (1, 20000) (random);
        got.clear();
        reader->read (&got, 0, count, start, true, true);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
            {
                const auto position = start + i;
                const auto inside = position >= 0 && position < length;
                const auto expected = inside ? reference.getSample (c, (int) position) : 0.0f;
                const auto difference = std::abs (got.getSample (c, i) - expected);
                ASSERT_LE (difference, inside ? tolerance : 0.0f) << "read " << read << " at " << start << "+" << i;
            }
    }
}

// The analyses read overlapping windows: the chord run 16 400 samples every
// 2048, the tempo run a little more than it advances. Each sample should be
// decoded about once, with no seek.
TEST_P (EncodedFile, OverlappingWindowsAreDecodedOnce)
{
    auto reference = fixtures::readAll (*fixtures::open (file()));

    for (auto [window, step] : { std::pair { 16400, 2048 }, std::pair { 16396, 16384 } })
    {
        auto reader = fixtures::open (file());
        auto* ffmpeg = dynamic_cast<FFmpegReader*> (reader.get());
        ASSERT_NE (ffmpeg, nullptr);

        juce::AudioBuffer<float> got ((int) reader->numChannels, window);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += step)
        {
            reader->read (&got, 0, window, start, true, true);
            const auto valid = (int) std::min<juce::int64> (window, reader->lengthInSamples - start);
            for (int i = 0; i < valid; i += 97)
                ASSERT_EQ (got.getSample (0, i), reference.getSample (0, (int) start + i));
        }

        EXPECT_EQ (ffmpeg->seeks(), 0);
        EXPECT_LT (ffmpeg->samplesDecoded(), reader->lengthInSamples + 8192) << "window " << window;
    }
}

INSTANTIATE_TEST_SUITE_P (Encodings, EncodedFile,
                          testing::Combine (testing::ValuesIn (sources), testing::ValuesIn (codecs)),
                          [] (const auto& p) {
                              return std::string (std::get<0> (p.param).name) + "_" + std::get<1> (p.param).name;
                          });

//==============================================================================
// Files damaged in the ways that happen to downloads and copies, and files
// that only look like audio. None may crash, and none may open with a length
// that is not the audio's.
struct Refused
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make;
};

void PrintTo (const Refused& r, std::ostream* out) { *out << r.name; }

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data;
}

juce::File writeBytes (const juce::File& target, const void* data, size_t size)
{
    target.replaceWithData (data, size);
    return target;
}

juce::File emptyFile (const juce::File& target)
{
    target.create();
    return target;
}

juce::File noise (const juce::File& target)
{
    std::vector<uint8_t> bytes (1 << 16);
    std::mt19937 random (7);
    for (auto& b : bytes)
        b = (uint8_t) random();
    return writeBytes (target, bytes.data(), bytes.size());
}

juce::File firstHalf (const juce::File& source, const juce::File& target)
{
    auto data = bytesOf (source);
    return writeBytes (target, data.getData(), data.getSize() / 2);
}

juce::File scrambled (const juce::File& source, const juce::File& target, size_t from, size_t to)
{
    auto data = bytesOf (source);
    std::mt19937 random (99);
    auto* bytes = static_cast<uint8_t*> (data.getData());
    for (auto i = from; i < std::min (to, data.getSize()); ++i)
        bytes[i] = (uint8_t) random();
    return writeBytes (target, data.getData(), data.getSize());
}

const Source& stereo = sources[0];
juce::File aac (const juce::File& folder, bool moovFirst)
{
    juce::StringArray arguments { "-c:a", "aac" };
    if (moovFirst)
        arguments.addArray ({ "-movflags", "+faststart" });
    return fixtures::encode (sourceFile (stereo), folder.getChildFile (moovFirst ? "fast.m4a" : "plain.m4a"), arguments);
}

const Refused refused[] = {
    { "EmptyMp3", [] (auto& d) { return emptyFile (d.getChildFile ("empty.mp3")); } },
    { "EmptyM4a", [] (auto& d) { return emptyFile (d.getChildFile ("empty.m4a")); } },
    { "TextAsMp3", [] (auto& d) {
          auto f = d.getChildFile ("notes.mp3");
          f.replaceWithText (juce::String::repeatedString ("Verse 1: C G Am F\n", 200));
          return f; } },
    { "TextAsM4a", [] (auto& d) {
          auto f = d.getChildFile ("notes.m4a");
          f.replaceWithText (juce::String::repeatedString ("Chorus: F G C\n", 200));
          return f; } },
    { "NoiseAsMp3", [] (auto& d) { return noise (d.getChildFile ("noise.mp3")); } },
    { "NoiseAsM4a", [] (auto& d) { return noise (d.getChildFile ("noise.m4a")); } },
    // An MP4 written index-last loses its index with its end: nothing says
    // what the packets are. (Cut files that keep their index open; see
    // AudioOpenTest.)
    { "TruncatedM4a", [] (auto& d) { return firstHalf (aac (d, false), d.getChildFile ("cut.m4a")); } },
    { "Mp3WithScrambledMiddle", [] (auto& d) {
          auto mp3 = encodedFile (stereo, codecs[0]);
          const auto size = (size_t) mp3.getSize();
          return scrambled (mp3, d.getChildFile ("scrambled.mp3"), size / 4, 3 * size / 4); } },
    { "M4aWithScrambledIndex", [] (auto& d) {
          auto m4a = aac (d, true);
          return scrambled (m4a, d.getChildFile ("scrambled.m4a"), 24, 600); } },
    { "EncryptedM4a", [] (auto& d) {
          return fixtures::encode (sourceFile (stereo), d.getChildFile ("drm.m4a"),
                                   { "-c:a", "aac", "-encryption_scheme", "cenc-aes-ctr",
                                     "-encryption_key", "76a6c65c5ea762046bd749a2e632ccbb",
                                     "-encryption_kid", "a7e61c373e219033c21091fa607bf3b8" }); } },
};

class UnreadableFile : public testing::TestWithParam<Refused>
{
};

TEST_P (UnreadableFile, GetsNoReader)
{
    TempFolder here;
    const auto file = GetParam().make (here / "");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (fixtures::open (file), nullptr);
}

// Damage inside the audio data, with the container intact, is what a bad
// copy usually looks like. Such a file may open, but reading it must stay
// safe: every sample finite, silence where packets would not decode.
TEST (DamagedAudioData, ReadsSafelyIfItOpens)
{
    TempFolder here;
    const auto withHole = [&] (const juce::File& source, const char* name) {
        const auto size = (size_t) source.getSize();
        return scrambled (source, here / name, size / 2, size / 2 + 400);
    };
    const juce::File damaged[] = {
        withHole (aac (here / "", true), "holes.m4a"),
        withHole (encodedFile (stereo, codecs[3]), "holes-alac.m4a"),
        withHole (encodedFile (stereo, codecs[0]), "holes.mp3"),
    };

    int opened = 0;
    for (const auto& file : damaged)
    {
        auto reader = fixtures::open (file);
        if (reader == nullptr)
            continue;
        ++opened;
        auto all = fixtures::readAll (*reader);
        for (int c = 0; c < all.getNumChannels(); ++c)
            for (int i = 0; i < all.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (all.getSample (c, i))) << file.getFileName() << " sample " << i;
    }
    EXPECT_GT (opened, 0);
}

INSTANTIATE_TEST_SUITE_P (Damaged, UnreadableFile, testing::ValuesIn (refused),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// Every format a musician brings, through the one registration every format
// manager of the application uses.
TEST (AudioFormats, RegisterAllOpensEveryFormatWithItsLength)
{
    TempFolder here;
    const auto signal = [] (int c, juce::int64 i) { return testSignal (c, i, stereo.rate, stereo.length); };

    struct Case
    {
        juce::File file;
        const char* readBy;
    };
    const Case cases[] = {
        { fixtures::write (here / "song.wav", 44100.0, 2, 44100, signal), "WAV file" },
        { fixtures::write (here / "song.aiff", 44100.0, 2, 44100, signal), "AIFF file" },
        { fixtures::write (here / "song.flac", 44100.0, 2, 44100, signal), "FLAC file" },
        { fixtures::write (here / "song.ogg", 44100.0, 2, 44100, signal), "Ogg-Vorbis file" },
        { encodedFile (stereo, codecs[0]), "FFmpeg audio" },
        { encodedFile (stereo, codecs[1]), "FFmpeg audio" },
    };

    for (const auto& c : cases)
    {
        auto reader = fixtures::open (c.file);
        ASSERT_NE (reader, nullptr) << c.file.getFileName();
        EXPECT_EQ (reader->getFormatName(), c.readBy) << c.file.getFileName();
        EXPECT_EQ (reader->lengthInSamples, 44100) << c.file.getFileName();
    }
}
} // namespace

namespace
{
// Downloaded and ripped songs carry album art in front of the audio, often
// larger than FFmpeg's first look into the file.
TEST (AudioFormats, LargeCoverArtDoesNotHideTheAudio)
{
    TempFolder here;
    const auto cover = here / "cover.png";
    juce::ChildProcess ffmpeg;
    ASSERT_TRUE (ffmpeg.start ({ "ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                 "nullsrc=s=1200x1200,geq=random(1)*255:128:128", "-frames:v", "1",
                                 cover.getFullPathName() }));
    ffmpeg.readAllProcessOutput();
    ASSERT_GT (cover.getSize(), 1024 * 1024);

    for (const auto* codec : { &codecs[0], &codecs[1] })
    {
        const auto plain = encodedFile (stereo, *codec);
        const auto covered = fixtures::encode (plain, here / (juce::String ("covered") + codec->extension),
                                               { "-i", cover.getFullPathName(), "-map", "0", "-map", "1", "-c", "copy",
                                                 "-disposition:v", "attached_pic" });
        auto reader = fixtures::open (covered);
        ASSERT_NE (reader, nullptr) << codec->name;
        EXPECT_EQ (reader->lengthInSamples, 44100) << codec->name;

        auto expected = fixtures::readAll (*fixtures::open (plain));
        auto got = fixtures::readAll (*reader);
        for (int i = 0; i < 44100; i += 31)
            ASSERT_EQ (got.getSample (1, i), expected.getSample (1, i)) << codec->name << " sample " << i;
    }
}
} // namespace
