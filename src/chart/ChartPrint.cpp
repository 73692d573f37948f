/*
 * Takes a chart from the print request to the print queue. print() lays the song out once and
 * opens the dialog on that layout; pressing the print button calls printChart(), which renders the
 * chosen pages to a PDF, puts it in a temporary file and submits it.
 */
#include "chart/ChartBackEnd.h"
#include "chart/ChartPrintDialog.h"

namespace ChartPrint
{
int printChart (const ChordChart::Pages& pages, const Job& job, juce::String& error)
{
    juce::Array<int> indices;
    // Job pages count from 1 and indices from 0, and pages outside the chart are dropped: 2 to 4
    // of a three-page chart gives indices 1 and 2.
    for (int page = job.firstPage; page <= job.lastPage; ++page)
        if (juce::isPositiveAndBelow (page - 1, (int) pages.pages.size()))
            indices.add (page - 1);

    juce::MemoryBlock pdf;
    if (indices.isEmpty() || ! ChartBackEnd::pdf (pages, indices, pdf))
    {
        error = juce::String::fromUTF8 ("无法生成打印用的PDF。");
        return 0;
    }

    // Deleted when this function returns, so the file has to be sent in full before submit() comes
    // back.
    juce::TemporaryFile temporary (".pdf");
    if (! temporary.getFile().replaceWithData (pdf.getData(), pdf.getSize()))
    {
        error = juce::String::fromUTF8 ("无法写入临时文件。");
        return 0;
    }
    return submit (temporary.getFile(), job.destination, job.copies, pages.title, error);
}
}

namespace ChordChart
{
bool print (const ChordDocument& document, int transpose, std::function<void (bool accepted)> finished)
{
    return print (document, transpose, Diagrams {}, std::move (finished));
}

bool print (const ChordDocument& document, int transpose, Diagrams diagrams, std::function<void (bool accepted)> finished)
{
    // One print dialog at a time: a second request brings the first forward.
    static juce::Component::SafePointer<juce::DialogWindow> open;
    if (open != nullptr)
    {
        open->toFront (true);
        return false;
    }

    // The callback shares ownership of this layout, so it outlives this call and the printed pages
    // match the page count the dialog offers, even if the song is edited meanwhile.
    auto pages = std::make_shared<const Pages> (layout (document, transpose, diagrams));

    auto dialog = std::make_unique<ChartPrintDialog> (ChartPrint::destinations(), (int) pages->pages.size());
    dialog->onPrint = [pages] (const ChartPrint::Job& job, juce::String& reason)
    {
        return ChartPrint::printChart (*pages, job, reason) > 0;
    };
    dialog->onClosed = std::move (finished);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String::fromUTF8 ("打印和弦歌词谱");
    options.dialogBackgroundColour = juce::Colour (0xFFEAE7DE);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.content.setOwned (dialog.release());
    open = options.launchAsync();
    return open != nullptr;
}
}
