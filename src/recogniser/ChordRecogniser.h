#pragma once

#include "recogniser/NNLSBase.h"

#include <string>
#include <vector>

// Chord transcription from NNLS chroma: every frame is scored against the
// built-in chord profiles and an HMM decodes the chord sequence. All
// results arrive from getRemainingFeatures; process only collects frames.
class ChordRecogniser : public NNLSBase
{
public:
    explicit ChordRecogniser (float inputSampleRate);
    ~ChordRecogniser() override;

    std::string getIdentifier() const override;
    std::string getName() const override;
    std::string getDescription() const override;

    ParameterList getParameterDescriptors() const override;
    OutputList getOutputDescriptors() const override;

    bool initialise (size_t channels, size_t stepSize, size_t blockSize) override;
    FeatureSet process (const float* const* inputBuffers, Vamp::RealTime timestamp) override;
    FeatureSet getRemainingFeatures() override;

    // What the last getRemainingFeatures had to warn about (extreme chord
    // values it clipped), one line each; empty when nothing. The recogniser
    // never prints: it runs inside programs whose terminal is their own.
    const std::string& diagnostics() const { return warnings; }

protected:
    std::vector<float> chordProfiles;
    std::vector<std::vector<int>> chordNoteLists;
    std::vector<std::string> chordLabels;

private:
    std::string warnings;
};
