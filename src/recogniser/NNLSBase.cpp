/*
 * Collects, frame by frame, what a later analysis of the whole song needs. initialise builds the
 * note templates, the smoothing window and the FFT kernel from the current parameters and the
 * sample rate; baseProcess then uses the kernel to turn each input block into a stored
 * log-frequency spectrum and a local tuning value. The spectra and tunings are appended together,
 * so equal indices belong to the same frame. reset drops what was gathered from the audio but
 * keeps the tables, so the same setup can run again.
 */
#include "recogniser/NNLSBase.h"

#include "recogniser/FrameSpectrum.h"
#include "recogniser/NoteDictionary.h"
#include "recogniser/Whitening.h"

#include <algorithm>
#include <cmath>

NNLSBase::NNLSBase (float inputSampleRate)
    : Vamp::Plugin (inputSampleRate),
      sampleRate (inputSampleRate),
      noteTemplates ((size_t) Recogniser::logBinCount * Recogniser::noteCount, 0.0f)
{
}

std::string NNLSBase::getMaker() const { return "VORLA"; }
std::string NNLSBase::getCopyright() const { return "VORLA Chord. All rights reserved."; }
int NNLSBase::getPluginVersion() const { return 5; }

float NNLSBase::getParameter (std::string identifier) const
{
    if (identifier == "useNNLS") return useNNLS;
    if (identifier == "whitening") return whitening;
    if (identifier == "s") return spectralShape;
    if (identifier == "rollon") return rollon;
    if (identifier == "boostn") return boostN;
    if (identifier == "usehartesyntax") return harteSyntax;
    if (identifier == "chromanormalize") return chromaNormalize;
    if (identifier == "tuningmode") return tuningMode ? 1.0f : 0.0f;
    return 0.0f; // "preset" and anything unknown
}

// When a value takes effect depends on where it is read: "s" shapes the templates built in
// initialise, so a later change waits for the next initialise, while "rollon" is read for every
// frame. Unknown identifiers are ignored.
void NNLSBase::setParameter (std::string identifier, float value)
{
    // Truncation towards zero, without the undefined cast of a NaN or a
    // huge value to int.
    if (identifier == "useNNLS") useNNLS = std::trunc (value);
    else if (identifier == "tuningmode") tuningMode = value != 0.0f;
    else if (identifier == "whitening") whitening = value;
    else if (identifier == "s") spectralShape = value;
    else if (identifier == "boostn") boostN = value;
    else if (identifier == "rollon") rollon = value;
    else if (identifier == "usehartesyntax") harteSyntax = value;
    else if (identifier == "chromanormalize") chromaNormalize = value;
}

NNLSBase::ProgramList NNLSBase::getPrograms() const { return {}; }
std::string NNLSBase::getCurrentProgram() const { return {}; }
void NNLSBase::selectProgram (std::string) {}

bool NNLSBase::initialise (size_t channels, size_t step, size_t block)
{
    // dictionaryMatrix adds into the matrix, so without this a second initialise would pile new
    // templates on top of the old ones.
    std::fill (noteTemplates.begin(), noteTemplates.end(), 0.0f);
    Recogniser::dictionaryMatrix (noteTemplates.data(), spectralShape);
    smoothingWindow = Recogniser::smoothingWindow();
    tuning = {};

    if (channels < getMinChannelCount() || channels > getMaxChannelCount())
        return false;
    // The kernel is laid out from the rate; without a usable one there is
    // nothing to analyse.
    if (! (std::isfinite (sampleRate) && sampleRate >= 1.0f))
        return false;

    blockSize = (unsigned) block;
    stepSize = (unsigned) step;
    framesSeen = 0;
    kernel = Recogniser::sparseKernel ((int) sampleRate, (int) blockSize);
    return true;
}

void NNLSBase::reset()
{
    framesSeen = 0;
    spectrumFrames.clear();
    frameTunings.clear();
    tuning = {};
}

// The host therefore delivers interleaved real and imaginary parts, the layout frameMagnitudes
// reads.
NNLSBase::InputDomain NNLSBase::getInputDomain() const { return FrequencyDomain; }
size_t NNLSBase::getPreferredBlockSize() const { return 16384; }
size_t NNLSBase::getPreferredStepSize() const { return 2048; }
size_t NNLSBase::getMinChannelCount() const { return 1; }
size_t NNLSBase::getMaxChannelCount() const { return 1; }

float NNLSBase::featureRate() const
{
    // Until initialise has set a step, the preferred step of 2048 stands in and avoids a division
    // by zero; 44100 Hz then gives about 21.5 frames per second.
    return sampleRate / (float) (stepSize > 0 ? stepSize : 2048);
}

void NNLSBase::baseProcess (const float* const* inputBuffers, Vamp::RealTime timestamp)
{
    // The zero-based number is also the weight of the past in the running tuning mean, so it has
    // to advance once per stored frame.
    const int frame = framesSeen++;

    // A missing buffer counts as a silent frame rather than a crash.
    const bool hasInput = inputBuffers != nullptr && inputBuffers[0] != nullptr;
    const std::vector<float> magnitudes = hasInput ? Recogniser::frameMagnitudes (inputBuffers[0], (int) blockSize, rollon)
                                                   : std::vector<float> (blockSize / 2, 0.0f);
    Vamp::Plugin::Feature record;
    record.hasTimestamp = true;
    record.timestamp = timestamp;
    record.values = Recogniser::logFrequencySpectrum (magnitudes, kernel);

    // Must run before the record is moved into the list, since it reads the record's values.
    frameTunings.push_back (tuning.add (record.values, frame));
    spectrumFrames.push_back (std::move (record));
}
