// Runs the candidate beat trackers on every song of the rendered beat set
// and writes what each one finds, for score_beats.py to judge:
//
//   beat_bench SONG_FOLDER OUT_FOLDER [vorla]
//
// With "vorla" only our tracker runs, its timing going to
// OUT_FOLDER/timing-vorla.tsv (score_beats.py reads it over timing.tsv):
// the quick round while tuning it against the other methods' last run.
// With a LAB_FOLDER too, the chords come from its NAME.lab files instead of
// a chord run (perturb_chords.py writes spoilt ones): how far the beats
// rest on the harmony.
//
// SONG_FOLDER is what make_songs.py wrote (songs.tsv and NAME.wav). For each
// song, OUT_FOLDER/METHOD/NAME.beats gets one line per beat,
// "time<TAB>beat-in-bar" when the method places downbeats, "time" alone when
// it does not, and OUT_FOLDER/timing.tsv one line per song and method with
// the processor time it took and the tempo the method itself reports.
//
// Methods:
//   qm        qm-dsp: complex spectral difference onsets, TempoTrackV2 beats,
//             DownBeat with four beats to the bar (the library does not
//             find the meter itself)
//   qm-meter  the same beats, DownBeat told the song's true meter: the
//             ceiling for a meter choice of our own on top of the library
//   aubio     aubio's library (aubio_tempo, "default" onsets), beats only
//   vorla     what the app runs: the chord run (ChordAnalysis::run) reads
//             the song, its mono tap feeding SongBeats, which finishes with
//             the chords found; beats with their places in the bar. Its
//             time is the beats' and bars' share alone; the chord run's,
//             decoding included, is reported apart as "vorla-chords".
//
// The song is decoded once, outside the timed part, for every method; the
// time of decoding is reported apart as "decode" for comparison.

#include "analysis/AudioFormats.h"
#include "analysis/BeatTracker.h"
#include "analysis/ChordAnalysis.h"
#include "analysis/SongBeats.h"
#include "document/BeatGrid.h"

#include <aubio/aubio.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
// The onset function's hop and window at 44.1 kHz: about 11.6 ms a value,
// the resolution both libraries are built around.
constexpr size_t hop = 512;
constexpr size_t window = 1024;
// DownBeat works on audio decimated to about 2.8 kHz.
constexpr size_t decimation = 16;

struct Song
{
    juce::String name;
    int beatsPerBar = 4;
};

struct Audio
{
    std::vector<float> mono;
    double rate = 0.0;
};

struct Beats
{
    std::vector<double> times;
    std::vector<int> inBar;  // empty when the method places no downbeats
    double bpm = 0.0;        // the tempo the method itself reports, 0 when none
};

double processSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}

Audio decode (const juce::File& file)
{
    auto reader = AudioFormats::open (file);
    if (reader == nullptr || reader->numChannels == 0)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());
    Audio audio;
    audio.rate = reader->sampleRate;
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);
    audio.mono.assign ((size_t) length, 0.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            audio.mono[(size_t) i] += buffer.getSample (c, i) / (float) buffer.getNumChannels();
    return audio;
}

// The onset function, one value per hop, each frame centred on its hop so
// that value i stands for time i * hop.
std::vector<double> onsetFunction (const Audio& audio)
{
    DFConfig config {};
    config.stepSize = (unsigned int) hop;
    config.frameLength = (unsigned int) window;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction detection (config);

    std::vector<double> frame (window);
    std::vector<double> values;
    const auto length = (long) audio.mono.size();
    for (long centre = 0; centre < length; centre += (long) hop)
    {
        for (size_t i = 0; i < window; ++i)
        {
            const auto at = centre - (long) window / 2 + (long) i;
            frame[i] = at >= 0 && at < length ? audio.mono[(size_t) at] : 0.0;
        }
        values.push_back (detection.processTimeDomain (frame.data()));
    }
    return values;
}

struct QmResult
{
    std::vector<double> beatFrames;
    std::vector<double> tempi;
    std::vector<float> decimated;
};

QmResult qmBeats (const Audio& audio)
{
    QmResult result;
    const auto df = onsetFunction (audio);
    TempoTrackV2 tracker ((float) audio.rate, hop);
    // The tracker writes one period per onset value into a vector the
    // caller has sized (it does not grow it itself).
    std::vector<double> periods (df.size(), 0.0);
    tracker.calculateBeatPeriod (df, periods, result.tempi, 120.0, false);
    tracker.calculateBeats (df, periods, result.beatFrames, 0.9, 4.0);
    return result;
}

// Downbeats for the given beats; each beat gets its place in the bar.
std::vector<int> qmDownbeats (const Audio& audio, const std::vector<double>& beatFrames, int beatsPerBar)
{
    DownBeat downBeat ((float) audio.rate, decimation, hop);
    downBeat.setBeatsPerBar (beatsPerBar);
    std::vector<float> block (hop, 0.0f);
    for (size_t start = 0; start < audio.mono.size(); start += hop)
    {
        const auto n = std::min (hop, audio.mono.size() - start);
        std::fill (block.begin(), block.end(), 0.0f);
        std::copy_n (audio.mono.begin() + (long) start, n, block.begin());
        downBeat.pushAudioBlock (block.data());
    }
    size_t length = 0;
    const auto* decimated = downBeat.getBufferedAudio (length);
    std::vector<int> downbeats;
    downBeat.findDownBeats (decimated, length, beatFrames, downbeats);

    std::vector<int> inBar (beatFrames.size(), 0);
    if (downbeats.empty())
        return inBar;
    const auto first = downbeats.front();
    for (size_t k = 0; k < inBar.size(); ++k)
    {
        auto last = -1;
        for (auto d : downbeats)
            if (d <= (int) k)
                last = d;
        const auto sinceDownbeat = last >= 0 ? (int) k - last : ((int) k - first) % beatsPerBar + beatsPerBar;
        inBar[k] = sinceDownbeat % beatsPerBar + 1;
    }
    return inBar;
}

Beats aubioBeats (const Audio& audio)
{
    Beats beats;
    auto* tempo = new_aubio_tempo ("default", (uint_t) window, (uint_t) hop, (uint_t) audio.rate);
    auto* in = new_fvec ((uint_t) hop);
    auto* out = new_fvec (2);
    for (size_t start = 0; start < audio.mono.size(); start += hop)
    {
        const auto n = std::min (hop, audio.mono.size() - start);
        for (size_t i = 0; i < hop; ++i)
            in->data[i] = i < n ? audio.mono[start + i] : 0.0f;
        aubio_tempo_do (tempo, in, out);
        if (out->data[0] != 0.0f)
            beats.times.push_back (aubio_tempo_get_last_s (tempo));
    }
    beats.bpm = aubio_tempo_get_bpm (tempo);
    del_fvec (out);
    del_fvec (in);
    del_aubio_tempo (tempo);
    return beats;
}

struct Ours
{
    Beats beats;
    bool stable = false;
    double beatMs = 0.0;   // the beats and bars alone: the tap's share and the finish
    double chordMs = 0.0;  // the chord run around them, its decoding included

    // The grid's beats, their places in the bar and the tempo found.
    static Ours of (const TempoAnalysis::Result& found)
    {
        Ours ours;
        ours.beats.times = BeatGrid::times (found.grid);
        for (const auto& point : found.grid)
            ours.beats.inBar.push_back (point.barBeat);
        ours.beats.bpm = found.bpm;
        ours.stable = found.stable;
        return ours;
    }
};

// What the app runs: the chord run reads the song once, its mono tap feeding
// the beats and bars, which finish with the chords it found.
Ours vorlaBeats (const juce::File& file)
{
    SongBeats song;
    double beatSeconds = 0.0;
    SongTaps taps;
    taps.mono = [&] (const float* mono, int count)
    {
        const auto clock = processSeconds();
        song.add (mono, count);
        beatSeconds += processSeconds() - clock;
    };
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancel { false };
    const auto start = processSeconds();
    ChordDocument chords;
    try
    {
        chords = ChordAnalysis::run (file, 120.0, progress, cancel, taps);
    }
    catch (const std::exception& e)
    {
        std::cerr << file.getFileName() << ": chord run failed: " << e.what() << "\n";
    }
    const auto clock = processSeconds();
    auto ours = Ours::of (song.finish (chords.chords));
    ours.chordMs = (clock - start - beatSeconds) * 1000.0;
    ours.beatMs = (beatSeconds + processSeconds() - clock) * 1000.0;
    return ours;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The app's beats and bars on the decoded song with the chords of a .lab
// file ("start end label" a line) in place of the chord run's: how far the
// grid rests on the harmony, fed spoilt chords (perturb_chords.py).
Ours vorlaBeatsWith (const Audio& audio, const juce::File& lab)
{
    juce::Array<ChordSpan> chords;
    juce::StringArray lines;
    lab.readLines (lines);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " \t", "");
        if (fields.size() >= 3)
            chords.add ({ fields[0].getDoubleValue(), fields[1].getDoubleValue(), fields[2] });
    }
    SongBeats song;
    const auto clock = processSeconds();
    constexpr size_t block = 4096;
    for (size_t start = 0; start < audio.mono.size(); start += block)
        song.add (audio.mono.data() + start, (int) std::min (block, audio.mono.size() - start));
    auto ours = Ours::of (song.finish (chords));
    ours.beatMs = (processSeconds() - clock) * 1000.0;
    return ours;
}

void writeBeats (const juce::File& folder, const juce::String& name, const Beats& beats)
{
    folder.createDirectory();
    std::ofstream out (folder.getChildFile (name + ".beats").getFullPathName().toStdString());
    out.setf (std::ios::fixed);
    out.precision (4);
    for (size_t k = 0; k < beats.times.size(); ++k)
    {
        out << beats.times[k];
        if (! beats.inBar.empty())
            out << '\t' << beats.inBar[k];
        out << '\n';
    }
}

std::vector<Song> readSongs (const juce::File& folder)
{
    std::vector<Song> songs;
    juce::StringArray lines;
    folder.getChildFile ("songs.tsv").readLines (lines);
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], "\t", "");
        if (fields.size() >= 2)
            songs.push_back ({ fields[0], fields[1].getIntValue() });
    }
    return songs;
}
} // namespace

int main (int argc, char** argv)
{
    const auto onlyOurs = (argc == 4 || argc == 5) && juce::String (argv[3]) == "vorla";
    if (argc != 3 && ! onlyOurs)
    {
        std::cerr << "usage: beat_bench SONG_FOLDER OUT_FOLDER [vorla [LAB_FOLDER]]\n";
        return 2;
    }
    const juce::File songFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File outFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto songs = readSongs (songFolder);
    const auto labFolder = argc == 5 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]) : juce::File();
    if (songs.empty())
    {
        std::cerr << "no songs listed in " << songFolder.getChildFile ("songs.tsv").getFullPathName() << "\n";
        return 1;
    }
    outFolder.createDirectory();
    std::ofstream timing (outFolder.getChildFile (onlyOurs ? "timing-vorla.tsv" : "timing.tsv").getFullPathName().toStdString());
    timing << "song\tmethod\tseconds\tcpu_ms\tbpm\n";

    for (const auto& song : songs)
    {
        const auto file = songFolder.getChildFile (song.name + ".wav");
        auto clock = processSeconds();
        const auto audio = decode (file);
        const auto decodeMs = (processSeconds() - clock) * 1000.0;
        const auto seconds = (double) audio.mono.size() / audio.rate;
        const auto report = [&] (const char* method, double ms, double bpm)
        {
            timing << song.name << '\t' << method << '\t' << seconds << '\t' << ms << '\t' << bpm << '\n';
            timing.flush();
        };
        report ("decode", decodeMs, 0.0);

        if (onlyOurs)
        {
            const auto vorla = labFolder == juce::File() ? vorlaBeats (file)
                                                         : vorlaBeatsWith (audio, labFolder.getChildFile (song.name + ".lab"));
            report ("vorla", vorla.beatMs, vorla.beats.bpm);
            if (labFolder == juce::File())
                report ("vorla-chords", vorla.chordMs, 0.0);
            writeBeats (outFolder.getChildFile ("vorla"), song.name, vorla.beats);
            std::cout << song.name << ": vorla " << vorla.beats.times.size() << " beats " << vorla.beats.bpm << " BPM"
                      << (vorla.stable ? " stable" : " not stable") << std::endl;
            continue;
        }

        clock = processSeconds();
        const auto qm = qmBeats (audio);
        const auto beatMs = (processSeconds() - clock) * 1000.0;
        clock = processSeconds();
        const auto inBar = qmDownbeats (audio, qm.beatFrames, 4);
        const auto downbeatMs = (processSeconds() - clock) * 1000.0;
        const auto inTrueBar = qmDownbeats (audio, qm.beatFrames, song.beatsPerBar);

        Beats qmResult;
        for (auto frame : qm.beatFrames)
            qmResult.times.push_back (frame * (double) hop / audio.rate);
        qmResult.bpm = median (qm.tempi);
        qmResult.inBar = inBar;
        writeBeats (outFolder.getChildFile ("qm"), song.name, qmResult);
        report ("qm", beatMs + downbeatMs, qmResult.bpm);
        report ("qm-beats-only", beatMs, qmResult.bpm);
        qmResult.inBar = inTrueBar;
        writeBeats (outFolder.getChildFile ("qm-meter"), song.name, qmResult);

        clock = processSeconds();
        const auto aubio = aubioBeats (audio);
        report ("aubio", (processSeconds() - clock) * 1000.0, aubio.bpm);
        writeBeats (outFolder.getChildFile ("aubio"), song.name, aubio);

        const auto vorla = vorlaBeats (file);
        report ("vorla", vorla.beatMs, vorla.beats.bpm);
        report ("vorla-chords", vorla.chordMs, 0.0);
        writeBeats (outFolder.getChildFile ("vorla"), song.name, vorla.beats);

        // The beats alone, as aubio's library gives them (no bars), on the
        // decoded song with no chords: the like-for-like time.
        clock = processSeconds();
        BeatTracker tracker (audio.rate);
        for (size_t start = 0; start < audio.mono.size(); start += hop)
            tracker.add (audio.mono.data() + start, (int) std::min (hop, audio.mono.size() - start));
        const auto alone = tracker.finish();
        report ("vorla-beats-only", (processSeconds() - clock) * 1000.0, alone.tempo.bpm);

        std::cout << song.name << ": qm " << qm.beatFrames.size() << " beats, aubio " << aubio.times.size()
                  << " beats, vorla " << vorla.beats.times.size() << " beats " << vorla.beats.bpm
                  << " BPM" << (vorla.stable ? " stable" : " not stable") << std::endl;
    }
    return 0;
}
