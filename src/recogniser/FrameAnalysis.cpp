#include "recogniser/FrameAnalysis.h"

#include "recogniser/Chroma.h"
#include "recogniser/Salience.h"
#include "recogniser/Whitening.h"

#include <algorithm>
#include <future>
#include <utility>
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

    // Contiguous shares: helper threads take all but the first, which the
    // calling thread does along with any share whose helper did not start.
    const size_t shares = std::max<size_t> (1, std::min<size_t> (threads, frames / 64 + 1));
    auto share = [frames, shares] (size_t k) { return std::pair { frames * k / shares, frames * (k + 1) / shares }; };
    std::vector<std::pair<size_t, size_t>> own { share (0) };
    std::vector<std::future<void>> helpers;
    for (size_t k = 1; k < shares; ++k)
    {
        const auto [begin, end] = share (k);
        try
        {
            helpers.push_back (std::async (std::launch::async, [&, begin = begin, end = end]
                                           { analyseRange (spectra, settings, begin, end, saliences, notes); }));
        }
        catch (const std::system_error&)
        {
            own.push_back (share (k));
        }
    }
    for (const auto& [begin, end] : own)
        analyseRange (spectra, settings, begin, end, saliences, notes);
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
