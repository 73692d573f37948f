#include "recogniser/FrameAnalysis.h"

#include "recogniser/Chroma.h"
#include "recogniser/Salience.h"
#include "recogniser/Whitening.h"
#include "recogniser/WorkerPool.h"

#include <algorithm>
#include <utility>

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

    // Contiguous shares on the process's worker pool, the calling thread
    // taking part; each frame's result lands in its own slot, so how the
    // shares are spread never changes a value.
    const size_t shares = std::max<size_t> (1, std::min<size_t> (threads, frames / 64 + 1));
    WorkerPool::shared().forEach ((int) shares, [&] (int k)
    {
        analyseRange (spectra, settings, frames * (size_t) k / shares, frames * ((size_t) k + 1) / shares, saliences, notes);
    });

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
