/*
 * A Vamp plug-in that gathers spectra while the audio runs and recognises the chords at the end.
 * initialise builds the chord dictionary, process passes each block to NNLSBase, and
 * getRemainingFeatures does the rest in one go: spectra to chord saliences, saliences to a Viterbi
 * path, path to features. The dictionary's labels, profiles and note lists share one numbering,
 * which the salience columns, the decoder's scores and the path use too. initialise has to run
 * before the features are asked for.
 */
#include "recogniser/ChordRecogniser.h"

#include "recogniser/ChordDictionary.h"
#include "recogniser/ChordFeatures.h"
#include "recogniser/FrameAnalysis.h"
#include "recogniser/Viterbi.h"
#include "recogniser/WorkerPool.h"

#include <algorithm>
#include <sstream>

ChordRecogniser::ChordRecogniser (float inputSampleRate) : NNLSBase (inputSampleRate) {}

ChordRecogniser::~ChordRecogniser() = default;

std::string ChordRecogniser::getIdentifier() const { return "chordrecogniser"; }
std::string ChordRecogniser::getName() const { return "Chord Recogniser"; }

std::string ChordRecogniser::getDescription() const
{
    return "Provides a simple chord transcription based on NNLS chroma. Built-in chord profiles are used to "
           "calculate frame-wise chord similarities. A simple (non-state-of-the-art!) algorithm smooths these to "
           "provide a chord transcription using a standard HMM/Viterbi approach.";
}

// Hosts address a parameter by its identifier and may store it, so renaming one cuts off saved
// settings, while the name and description are only for display.
ChordRecogniser::ParameterList ChordRecogniser::getParameterDescriptors() const
{
    auto describe = [] (const char* identifier, const char* name, const char* description,
                        float minValue, float maxValue, float defaultValue, bool quantized, float step)
    {
        ParameterDescriptor d;
        d.identifier = identifier;
        d.name = name;
        d.description = description;
        d.minValue = minValue;
        d.maxValue = maxValue;
        d.defaultValue = defaultValue;
        d.isQuantized = quantized;
        // The step has a meaning only for quantized parameters; the others pass 0 and report 0.
        d.quantizeStep = quantized ? step : 0.0f;
        return d;
    };

    ParameterList list;
    list.push_back (describe ("useNNLS", "use approximate transcription (NNLS)",
                              "Toggles approximate transcription (NNLS).", 0, 1, 1, true, 1));

    ParameterDescriptor rollonParameter = describe (
        "rollon", "bass noise threshold",
        "Consider the cumulative energy spectrum (from low to high frequencies). All bins below the first bin "
        "whose cumulative energy exceeds the quantile [bass noise threshold] x [total energy] will be set to 0. "
        "A threshold value of 0 means that no bins will be changed.",
        0, 5, 0, true, 0.5f);
    rollonParameter.unit = "%";
    list.push_back (rollonParameter);

    ParameterDescriptor tuningParameter = describe (
        "tuningmode", "tuning mode",
        "Tuning can be performed locally or on the whole extraction segment. Local tuning is only advisable when "
        "the tuning is likely to change over the audio, for example in podcasts, or in a cappella singing.",
        0, 1, 0, true, 1);
    // The names stand for the quantized values from the minimum up, so 0 is global and 1 is local
    // tuning. getRemainingFeatures relies on that when it tests tuningMode for non-zero.
    tuningParameter.valueNames = { "global tuning", "local tuning" };
    list.push_back (tuningParameter);

    list.push_back (describe ("whitening", "spectral whitening",
                              "Spectral whitening: no whitening - 0; whitening - 1.", 0, 1, 1, false, 0));
    list.push_back (describe ("s", "spectral shape",
                              "Determines how individual notes in the note dictionary look: higher values mean "
                              "more dominant higher harmonics.",
                              0.5f, 0.9f, 0.7f, false, 0));
    // Goes into the scaling of the "N" profile: at 0 it has the same strength as the chords, at 1
    // twice that.
    list.push_back (describe ("boostn", "boost N", "Boost likelihood of the N (no chord) label.", 0, 1, 0.1f, false, 0));

    // Only 0 and 1 are offered here, so the suffixes and the slash names of the dictionary switch
    // together.
    ParameterDescriptor harteParameter = describe ("usehartesyntax", "use Harte syntax",
                                                   "Use the chord syntax proposed by Harte", 0, 1, 0, true, 1);
    harteParameter.valueNames = { "no", "yes" };
    list.push_back (harteParameter);
    return list;
}

// A host finds an output's features under its place in this list, so the order must stay that of
// the ChordOutput enum, which chordFeatures uses as keys.
ChordRecogniser::OutputList ChordRecogniser::getOutputDescriptors() const
{
    const float rate = featureRate();
    OutputList list;

    OutputDescriptor chords;
    chords.identifier = "simplechord";
    chords.name = "Chord Estimate";
    chords.description = "Estimated chord times and labels.";
    chords.hasFixedBinCount = true;
    // A chord feature carries only a label and a time, so it has no values.
    chords.binCount = 0;
    chords.hasKnownExtents = false;
    chords.isQuantized = false;
    // Changes come at irregular times, so each feature brings its own timestamp; the rate only
    // tells the host how finely those times are spaced.
    chords.sampleType = OutputDescriptor::VariableSampleRate;
    chords.sampleRate = rate;
    // A label holds until the next one, which is why chordFeatures closes the list with an "N".
    chords.hasDuration = false;
    list.push_back (chords);

    OutputDescriptor notes;
    notes.identifier = "chordnotes";
    notes.name = "Note Representation of Chord Estimate";
    notes.description = "A simple representation of the estimated chord with bass note (if applicable) and chord notes.";
    notes.unit = "MIDI units";
    notes.hasFixedBinCount = true;
    notes.binCount = 1;
    notes.hasKnownExtents = true;
    // The whole MIDI range is declared, though the dictionary's notes stay between 45 and 74.
    notes.minValue = 0;
    notes.maxValue = 127;
    notes.isQuantized = true;
    notes.quantizeStep = 1;
    notes.sampleType = OutputDescriptor::VariableSampleRate;
    notes.sampleRate = rate;
    // The lengths are filled in by chordFeatures once the following change is known.
    notes.hasDuration = true;
    list.push_back (notes);

    OutputDescriptor change;
    change.identifier = "harmonicchange";
    change.name = "Harmonic Change Value";
    change.description = "An indication of the likelihood of harmonic change. Depends on the chord dictionary. "
                         "Calculation is different depending on whether the Viterbi algorithm is used for chord "
                         "estimation, or the simple chord estimate.";
    change.hasFixedBinCount = true;
    change.binCount = 1;
    change.hasKnownExtents = false;
    change.isQuantized = false;
    // One value per frame at an even rate, unlike the two outputs above.
    change.sampleType = OutputDescriptor::FixedSampleRate;
    change.sampleRate = rate;
    change.hasDuration = false;
    list.push_back (change);

    OutputDescriptor likelihood;
    likelihood.identifier = "loglikelihood";
    likelihood.name = "Log-Likelihood of Chord Estimate";
    likelihood.description = "Logarithm of the likelihood value of the simple chord estimate.";
    likelihood.hasFixedBinCount = true;
    likelihood.binCount = 1;
    likelihood.hasKnownExtents = false;
    likelihood.isQuantized = false;
    likelihood.sampleType = OutputDescriptor::FixedSampleRate;
    likelihood.sampleRate = rate;
    likelihood.hasDuration = false;
    list.push_back (likelihood);

    return list;
}

bool ChordRecogniser::initialise (size_t channels, size_t step, size_t block)
{
    // The base class goes first; when it refuses, the dictionary stays as it was.
    if (! NNLSBase::initialise (channels, step, block))
        return false;
    // chordDictionary appends to these two lists, so without clearing them a second initialise
    // would leave the old profiles in front and the chord numbers would no longer match the
    // labels.
    chordProfiles.clear();
    chordNoteLists.clear();
    // boostN and harteSyntax are read only here, so a change to either takes effect at the next
    // initialise.
    chordLabels = Recogniser::chordDictionary (&chordProfiles, &chordNoteLists, boostN, harteSyntax);
    return true;
}

// Returns nothing for any block, because the best path depends on all frames and can be found only
// after the last one.
ChordRecogniser::FeatureSet ChordRecogniser::process (const float* const* inputBuffers, Vamp::RealTime timestamp)
{
    baseProcess (inputBuffers, timestamp);
    return {};
}

// Runs the whole recognition over the collected frames and returns all four outputs together.
ChordRecogniser::FeatureSet ChordRecogniser::getRemainingFeatures()
{
    // Without frames, or without the dictionary of initialise, there is
    // nothing to decode.
    if (spectrumFrames.empty() || chordLabels.empty())
        return {};

    const size_t frames = spectrumFrames.size();
    const size_t chords = chordLabels.size();
    Recogniser::FrameAnalysisSettings settings;
    settings.globalShift = Recogniser::tuningShift (Recogniser::tuningOf (tuning.mean));
    // A null pointer stands for global tuning. The settings hold pointers to members rather than
    // copies, so those must stay unchanged until frameSaliences returns.
    settings.frameTunings = tuningMode ? &frameTunings : nullptr;
    settings.whitening = whitening;
    settings.useNnls = useNNLS != 0.0f;
    settings.noteTemplates = &noteTemplates;
    settings.smoothingWindow = &smoothingWindow;
    settings.chordProfiles = &chordProfiles;

    std::vector<const std::vector<float>*> spectra;
    std::vector<Vamp::RealTime> timestamps;
    spectra.reserve (frames);
    timestamps.reserve (frames);
    for (const auto& record : spectrumFrames)
    {
        // Points into spectrumFrames instead of copying each spectrum, so no frame may be added or
        // removed while the spectra are in use.
        spectra.push_back (&record.values);
        timestamps.push_back (record.timestamp);
    }

    // The frames' note activations are independent: one share for each of
    // the pool's threads, which the pool runs as its cap allows.
    const unsigned threads = (unsigned) WorkerPool::shared().threads();
    std::ostringstream clipped;
    Recogniser::Matrix salience = Recogniser::frameSaliences (spectra, settings, threads, clipped);
    // Replaces the text of an earlier run, so warnings describe only the latest one.
    warnings = clipped.str();

    std::vector<double> init (chords, 0.0);
    // The decoder starts with all its weight on "N", the last label, as if the song began without
    // a chord.
    init[chords - 1] = 1.0;
    const double stay = 0.99;
    // Shares what is left of the probability evenly among the other chords, so each row of
    // transitions sums to 1. With 217 chords a move to one particular other chord gets 0.01 / 216,
    // about 0.000046, which keeps the path from flickering between frames.
    const double move = (1.0 - stay) / (double) (chords - 1);

    // One row of scores per frame, filled by the decoder and read again for the harmonic change
    // values. It grows with the song: 1000 frames of 217 chords take 217000 doubles, about 1.7 MB.
    std::vector<double> delta (frames * chords);
    std::vector<double> scale;
    const std::vector<int> path = Recogniser::stickyViterbiPath (init, stay, move, salience, delta.data(), &scale);
    // The decoder was the last to need the saliences, so they are given up before the features are
    // built.
    salience = {};

    return Recogniser::chordFeatures (path, delta, scale, timestamps, chordLabels, chordNoteLists);
}
