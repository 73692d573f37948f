#include "recogniser/FrameAnalysis.h"

#include "recogniser/Chroma.h"
#include "recogniser/Salience.h"
#include "recogniser/Whitening.h"

#include <future>
#include <system_error>

namespace Recogniser
{
namespace
{
// What one frame has to say on the diagnostics stream.
struct FrameNotes
{
    int negativeBins = 0;
    double extreme = 0.0; // first chord match above 200, if any
};

void analyseRange (const std::vector<const std::vector<float>*>& spectra, const FrameAnalysisSettings& settings,
                   size_t begin, size_t end, std::vector<std::vector<double>>& saliences, std::vector<FrameNotes>& notes)
{
    ChromaExtractor chromaOf (*settings.noteTemplates);
    for (size_t f = begin; f < end; ++f)
    {
        const TuningShift shift = settings.frameTunings != nullptr ? tuningShift ((*settings.frameTunings)[f])
                                                                   : settings.globalShift;
        std::vector<float> spectrum = tunedSpectrum (*spectra[f], shift);
        notes[f].negativeBins = whiten (spectrum, *settings.smoothingWindow, settings.whitening);
        const Chroma chroma = chromaOf (spectrum, settings.useNnls);
        saliences[f] = chordSalience (chroma, *settings.chordProfiles, &notes[f].extreme);
    }
}
} // namespace

std::vector<std::vector<double>> frameSaliences (const std::vector<const std::vector<float>*>& spectra,
                                                 const FrameAnalysisSettings& settings,
                                                 unsigned threads,
                                                 std::ostream& diagnostics)
{
    const size_t frames = spectra.size();
    std::vector<std::vector<double>> saliences (frames);
    std::vector<FrameNotes> notes (frames);

    // The calling thread takes the first share, helpers the others.
    const size_t shares = std::max<size_t> (1, std::min<size_t> (threads, frames / 64 + 1));
    std::vector<std::future<void>> helpers;
    size_t done = frames; // where the calling thread's share ends
    for (size_t k = 1; k < shares; ++k)
    {
        const size_t begin = frames * k / shares;
        const size_t end = frames * (k + 1) / shares;
        try
        {
            helpers.push_back (std::async (std::launch::async, [&, begin, end]
                                           { analyseRange (spectra, settings, begin, end, saliences, notes); }));
            if (k == 1)
                done = begin;
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the calling thread does the rest.
            if (k == 1)
                done = frames;
            else
                analyseRange (spectra, settings, begin, frames, saliences, notes);
            break;
        }
    }
    analyseRange (spectra, settings, 0, done, saliences, notes);
    for (auto& helper : helpers)
        helper.get(); // rethrows a helper's failure

    bool warned = false;
    for (const FrameNotes& n : notes)
    {
        for (int i = 0; i < n.negativeBins; ++i)
            diagnostics << "ERROR: negative value in logfreq spectrum" << std::endl;
        if (! warned && n.extreme > 200.0)
        {
            warnExtreme (diagnostics, n.extreme);
            warned = true;
        }
    }
    return saliences;
}
} // namespace Recogniser
