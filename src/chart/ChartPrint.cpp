#include "chart/ChartBackEnd.h"
#include "chart/ChartPrintDialog.h"

namespace ChordChart
{
namespace
{
    // The chosen pages as a PDF in a temporary file, sent as one job. The
    // pages are cut here rather than left to the server, so a range works on
    // every queue, including ones that pass documents through untouched.
    bool printPages (const Pages& pages, const ChartPrintDialog::Choice& choice, juce::String& reason)
    {
        juce::Array<int> indices;
        for (int page = choice.firstPage; page <= choice.lastPage; ++page)
            if (juce::isPositiveAndBelow (page - 1, (int) pages.pages.size()))
                indices.add (page - 1);

        juce::MemoryBlock pdf;
        if (indices.isEmpty() || ! ChartBackEnd::pdf (pages, indices, pdf))
        {
            reason = juce::String::fromUTF8 ("无法生成打印用的PDF。");
            return false;
        }

        juce::TemporaryFile temporary (".pdf");
        if (! temporary.getFile().replaceWithData (pdf.getData(), pdf.getSize()))
        {
            reason = juce::String::fromUTF8 ("无法写入临时文件。");
            return false;
        }
        return ChartPrint::submit (temporary.getFile(), choice.destination, choice.copies, pages.title, reason) > 0;
    }
}

bool print (const ChordDocument& document, int transpose, std::function<void (bool accepted)> finished)
{
    auto pages = std::make_shared<const Pages> (layout (document, transpose));

    auto dialog = std::make_unique<ChartPrintDialog> (ChartPrint::destinations(), (int) pages->pages.size());
    dialog->onPrint = [pages] (const ChartPrintDialog::Choice& choice, juce::String& reason)
    {
        return printPages (*pages, choice, reason);
    };
    dialog->onClosed = std::move (finished);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String::fromUTF8 ("打印和弦歌词谱");
    options.dialogBackgroundColour = juce::Colour (0xFFEAE7DE);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.content.setOwned (dialog.release());
    return options.launchAsync() != nullptr;
}
}
