/*
 * Builds and runs the print dialog's form. The constructor fills the controls from the destination
 * list and page count; the print button gathers them into a job through choice() and hands it to
 * onPrint. Success is remembered in a flag and closes the window, while failure shows the reason
 * and leaves the form open for another try. The destructor reports the flag through onClosed, so
 * every way of closing ends in the same place.
 */
#include "chart/ChartPrintDialog.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    void counter (juce::Slider& slider, int maximum, int value)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 26);
        // The range must be set before the value, since the slider clamps to it: with the default
        // upper limit of 10, a last page of 12 would be cut short. A maximum below 1 is raised to
        // 1, so an empty chart still shows page 1.
        slider.setRange (1, juce::jmax (1, maximum), 1);
        slider.setValue (value, juce::dontSendNotification);
    }
}

ChartPrintDialog::ChartPrintDialog (const juce::Array<ChartPrint::Destination>& list, int pageCount)
    : destinations (list)
{
    printerLabel.setText (utf8 ("打印机"), juce::dontSendNotification);
    copiesLabel.setText (utf8 ("份数"), juce::dontSendNotification);
    pagesLabel.setText (utf8 ("页码"), juce::dontSendNotification);
    toLabel.setText (utf8 ("至"), juce::dontSendNotification);
    toLabel.setJustificationType (juce::Justification::centred);

    int selected = 0;
    for (int i = 0; i < destinations.size(); ++i)
    {
        const auto& entry = destinations.getReference (i);
        // Item ids start at 1 because a combo box keeps 0 for no selection. Items follow the order
        // of the destinations array, which lets choice() use the selected index directly. The name
        // is added in brackets only when it differs from the description.
        printers.addItem (entry.description == entry.name ? entry.name : entry.description + " (" + entry.name + ")", i + 1);
        if (entry.isDefault)
            selected = i;
    }
    if (! destinations.isEmpty())
        printers.setSelectedItemIndex (selected, juce::dontSendNotification);

    counter (copies, 99, 1);
    counter (firstPage, pageCount, 1);
    counter (lastPage, pageCount, pageCount);
    // The range cannot be turned inside out.
    firstPage.onValueChange = [this] { if (lastPage.getValue() < firstPage.getValue()) lastPage.setValue (firstPage.getValue()); };
    // Each handler moves the other slider, whose own handler then finds the two equal and stops.
    // With a range of 2 to 5, lowering the last page to 1 pulls the first page down to 1 as well.
    lastPage.onValueChange = [this] { if (firstPage.getValue() > lastPage.getValue()) firstPage.setValue (lastPage.getValue()); };

    printButton.setButtonText (utf8 ("打印"));
    cancelButton.setButtonText (utf8 ("取消"));
    printButton.onClick = [this] { printPressed(); };
    cancelButton.onClick = [this] { close(); };

    // Without a printer there is nothing to choose: say so rather than
    // offering a button that cannot work.
    if (destinations.isEmpty())
    {
        noticeLabel.setText (utf8 ("未找到可用的打印机，请先在系统中添加打印机。"), juce::dontSendNotification);
        printers.setTextWhenNothingSelected (utf8 ("（无打印机）"));
        printers.setEnabled (false);
        printButton.setEnabled (false);
    }

    // The editor's paper and ink, so the dialog reads like the window it came from.
    for (auto* label : { &printerLabel, &copiesLabel, &pagesLabel, &toLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (0xFF171814));
    noticeLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFD84B2D));
    for (auto* slider : { &copies, &firstPage, &lastPage })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFF171814));
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xFFF7F5EF));
    }
    for (juce::Component* child : { (juce::Component*) &printerLabel, (juce::Component*) &printers, (juce::Component*) &copiesLabel,
                                    (juce::Component*) &copies, (juce::Component*) &pagesLabel, (juce::Component*) &firstPage,
                                    (juce::Component*) &toLabel, (juce::Component*) &lastPage, (juce::Component*) &noticeLabel,
                                    (juce::Component*) &printButton, (juce::Component*) &cancelButton })
        addAndMakeVisible (child);

    setSize (460, 230);
}

ChartPrintDialog::~ChartPrintDialog()
{
    // The callback runs before the members are destroyed, so the flag is still readable. It stays
    // false after cancelling, pressing Escape or closing the window by its title bar.
    if (auto done = std::move (onClosed))
        done (accepted);
}

ChartPrint::Job ChartPrintDialog::choice() const
{
    ChartPrint::Job result;
    // The index is -1 when nothing is selected, which leaves the destination empty; printPressed()
    // then does nothing.
    const int index = printers.getSelectedItemIndex();
    if (juce::isPositiveAndBelow (index, destinations.size()))
        result.destination = destinations.getReference (index).name;
    result.copies = (int) copies.getValue();
    result.firstPage = (int) firstPage.getValue();
    result.lastPage = (int) lastPage.getValue();
    return result;
}

void ChartPrintDialog::printPressed()
{
    const auto chosen = choice();
    if (chosen.destination.isEmpty() || onPrint == nullptr)
        return;

    juce::String reason;
    // Runs on the message thread, so the dialog does not respond until the job has been accepted
    // or refused.
    if (onPrint (chosen, reason))
    {
        accepted = true;
        close();
        return;
    }
    noticeLabel.setText (utf8 ("打印失败：") + reason, juce::dontSendNotification);
}

void ChartPrintDialog::close()
{
    // Ending the modal state makes the window delete itself and this content later, from the
    // message loop, so the button handler can still return through this object. Without a dialog
    // window around it, nothing happens.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (accepted ? 1 : 0);
}

void ChartPrintDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFFEAE7DE));
}

void ChartPrintDialog::resized()
{
    // The margins leave 428 by 198 of the 460 by 230 form. Rows and gaps take 110 from the top and
    // the buttons 30 from the bottom, so the notice gets the remaining 58.
    auto area = getLocalBounds().reduced (16);
    const auto labelWidth = 70;

    auto row = area.removeFromTop (28);
    printerLabel.setBounds (row.removeFromLeft (labelWidth));
    printers.setBounds (row);
    area.removeFromTop (10);

    row = area.removeFromTop (28);
    copiesLabel.setBounds (row.removeFromLeft (labelWidth));
    copies.setBounds (row.removeFromLeft (130));
    area.removeFromTop (10);

    row = area.removeFromTop (28);
    pagesLabel.setBounds (row.removeFromLeft (labelWidth));
    firstPage.setBounds (row.removeFromLeft (130));
    toLabel.setBounds (row.removeFromLeft (40));
    lastPage.setBounds (row.removeFromLeft (130));
    area.removeFromTop (6);

    auto buttons = area.removeFromBottom (30);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (10);
    printButton.setBounds (buttons.removeFromRight (90));
    noticeLabel.setBounds (area);
}
