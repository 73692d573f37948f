// Places the bars of every song of the rendered beat set with BarFinder, for
// score_bars.py to judge:
//
//   bar_bench SONG_FOLDER CHORD_FOLDER BEAT_FOLDER OUT_FOLDER
//
// SONG_FOLDER is what make_songs.py wrote (songs.tsv and NAME.wav),
// CHORD_FOLDER holds each song's chords as NAME.lab ("start end label", what
// `vorla-chord --analyse --lab` writes), BEAT_FOLDER the beats to place, as
// NAME.beats (the first column is read: the songs' own grids, or a tracker's
// beats). OUT_FOLDER/NAME.beats gets "time<TAB>beat-in-bar", and
// OUT_FOLDER/NAME.cues what BarFinder weighed at each beat, for study;
// OUT_FOLDER/timing.tsv the processor milliseconds per minute of song spent
// gathering the sound (add) and placing the bars (place).

#include "analysis/AudioFormats.h"
#include "analysis/BarFinder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
double processSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}

std::vector<double> readBeats (const juce::File& file)
{
    std::vector<double> times;
    std::ifstream in (file.getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        double t = 0.0;
        if (fields >> t)
            times.push_back (t);
    }
    return times;
}

juce::Array<ChordSpan> readLab (const juce::File& file)
{
    juce::Array<ChordSpan> chords;
    std::ifstream in (file.getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        ChordSpan span;
        std::string label;
        if (fields >> span.start >> span.end >> label)
        {
            span.label = juce::String (label);
            chords.add (span);
        }
    }
    return chords;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: bar_bench SONG_FOLDER CHORD_FOLDER BEAT_FOLDER OUT_FOLDER\n";
        return 2;
    }
    const juce::File songs (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File labs (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File beatFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
    out.createDirectory();

    juce::StringArray names;
    names.addLines (songs.getChildFile ("songs.tsv").loadFileAsString());
    names.remove (0);
    names.removeEmptyStrings();

    std::ofstream timing (out.getChildFile ("timing.tsv").getFullPathName().toStdString());
    timing << "name\tadd_ms_per_min\tplace_ms_per_min\n";

    for (auto row : names)
    {
        const auto name = row.upToFirstOccurrenceOf ("\t", false, false);
        auto reader = AudioFormats::open (songs.getChildFile (name + ".wav"));
        if (reader == nullptr || reader->numChannels == 0)
        {
            std::cerr << "cannot read " << name << "\n";
            return 1;
        }

        BarFinder finder (reader->sampleRate);
        const int block = 4096;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, block);
        std::vector<float> mono (block);
        double adding = 0.0;
        for (juce::int64 at = 0; at < reader->lengthInSamples; at += block)
        {
            const auto count = (int) std::min<juce::int64> (block, reader->lengthInSamples - at);
            reader->read (&buffer, 0, count, at, true, true);
            std::fill (mono.begin(), mono.end(), 0.0f);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < count; ++i)
                    mono[(size_t) i] += buffer.getSample (c, i) / (float) buffer.getNumChannels();
            const auto started = processSeconds();
            finder.add (mono.data(), count);
            adding += processSeconds() - started;
        }

        const auto beats = readBeats (beatFolder.getChildFile (name + ".beats"));
        const auto chords = readLab (labs.getChildFile (name + ".lab"));
        const auto started = processSeconds();
        const auto bars = finder.place (beats, chords);
        const auto placing = processSeconds() - started;

        std::ofstream placed (out.getChildFile (name + ".beats").getFullPathName().toStdString());
        for (size_t i = 0; i < beats.size(); ++i)
            placed << juce::String (beats[i], 4) << "\t" << bars.inBar[i] << "\n";

        std::ofstream cues (out.getChildFile (name + ".cues").getFullPathName().toStdString());
        cues << "time\tharmony\tlow_onset\thigh_onset\tlow_level\n";
        const auto evidence = finder.evidence (beats, chords);
        for (size_t i = 0; i < beats.size(); ++i)
        {
            cues << beats[i];
            for (auto v : evidence[i])
                cues << "\t" << v;
            cues << "\n";
        }

        const auto minutes = reader->lengthInSamples / reader->sampleRate / 60.0;
        timing << name << "\t" << 1000.0 * adding / minutes << "\t" << 1000.0 * placing / minutes << "\n";
        std::cout << name << "\t" << bars.beatsPerBar << "/4\n";
    }
    return 0;
}
