#pragma once

#include "recogniser/LogFrequency.h"
#include "recogniser/Tuning.h"

#include <vamp-hostsdk/Plugin.h>

#include <string>
#include <vector>

// What every analysis built on NNLS note activations shares: parameters, the
// log-frequency spectrum of each frame and the tuning statistics. Frames are
// kept until the end of the song.
class NNLSBase : public Vamp::Plugin
{
public:
    explicit NNLSBase (float inputSampleRate);

    std::string getMaker() const override;
    std::string getCopyright() const override;
    int getPluginVersion() const override;

    float getParameter (std::string identifier) const override;
    void setParameter (std::string identifier, float value) override;

    ProgramList getPrograms() const override;
    std::string getCurrentProgram() const override;
    void selectProgram (std::string program) override;

    bool initialise (size_t channels, size_t stepSize, size_t blockSize) override;
    void reset() override;

    InputDomain getInputDomain() const override;
    size_t getPreferredBlockSize() const override;
    size_t getPreferredStepSize() const override;
    size_t getMinChannelCount() const override;
    size_t getMaxChannelCount() const override;

protected:
    // Stores the log-frequency spectrum of one frequency-domain frame and
    // updates the tuning statistics.
    void baseProcess (const float* const* inputBuffers, Vamp::RealTime timestamp);

    // Rate of the per-frame outputs.
    float featureRate() const;

    float sampleRate;
    unsigned blockSize = 0;
    unsigned stepSize = 0;
    int framesSeen = 0;

    Vamp::Plugin::FeatureList spectrumFrames;
    Recogniser::TuningAccumulator tuning;
    std::vector<float> frameTunings;

    Recogniser::SparseKernel kernel;
    std::vector<float> noteTemplates;
    std::vector<float> smoothingWindow;

    float useNNLS = 1.0f;
    float rollon = 0.0f;
    bool tuningMode = false;
    float whitening = 1.0f;
    float spectralShape = 0.7f;
    float boostN = 0.1f;
    float harteSyntax = 0.0f;
    float chromaNormalize = 0.0f;
};
