#pragma once

#include "chart/ChartPrintCups.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The print dialog's content: printer, copies and page range. It holds no
// printing logic; `onPrint` gets the choice and says whether the job went
// out (false keeps the dialog open with the reason shown).
class ChartPrintDialog final : public juce::Component
{
public:
    ChartPrintDialog (const juce::Array<ChartPrint::Destination>& destinations, int pageCount);
    ~ChartPrintDialog() override;

    // Return true when the job was accepted; otherwise set the reason.
    std::function<bool (const ChartPrint::Job&, juce::String& reason)> onPrint;
    // Called exactly once, when the dialog goes away: whether a job was accepted.
    std::function<void (bool accepted)> onClosed;

    ChartPrint::Job choice() const;
    juce::String notice() const { return noticeLabel.getText(); }

    juce::ComboBox printers;
    juce::Slider copies, firstPage, lastPage;
    juce::TextButton printButton, cancelButton;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void printPressed();
    void close();

    juce::Array<ChartPrint::Destination> destinations;
    juce::Label printerLabel, copiesLabel, pagesLabel, toLabel, noticeLabel;
    bool accepted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartPrintDialog)
};
