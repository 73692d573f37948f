/*
 * Lists the print queues and sends PDF files to them through the CUPS client library. A
 * destination's name is the key between the two: destinations() builds it as queue or
 * queue/instance, and submit() splits it again to find the saved options.
 */
#include "chart/ChartPrintCups.h"

#include <cups/cups.h>

namespace ChartPrint
{
juce::Array<Destination> destinations()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2 (CUPS_HTTP_DEFAULT, &dests);

    juce::Array<Destination> result;
    for (int i = 0; i < count; ++i)
    {
        const auto& dest = dests[i];
        Destination entry;
        entry.name = juce::String::fromUTF8 (dest.name);
        if (dest.instance != nullptr)
            entry.name << "/" << juce::String::fromUTF8 (dest.instance);
        const char* info = cupsGetOption ("printer-info", dest.num_options, dest.options);
        // A queue with a missing or empty description is shown under its name.
        entry.description = info != nullptr && *info != 0 ? juce::String::fromUTF8 (info) : entry.name;
        entry.isDefault = dest.is_default != 0;
        result.add (entry);
    }

    cupsFreeDests (count, dests);
    return result;
}

int submit (const juce::File& pdf, const juce::String& destination, int copies, const juce::String& title,
            juce::String& error)
{
    // "Laser/draft" gives queue "Laser" and instance "draft". The job goes to the queue alone; the
    // instance only selects which saved options are loaded.
    const auto name = destination.upToFirstOccurrenceOf ("/", false, false);
    const auto instance = destination.fromFirstOccurrenceOf ("/", false, false);

    // The queue's own saved options (lpoptions) come with it, ours on top.
    auto* dest = cupsGetNamedDest (CUPS_HTTP_DEFAULT, name.toRawUTF8(), instance.isEmpty() ? nullptr : instance.toRawUTF8());

    int numOptions = 0;
    cups_option_t* options = nullptr;
    if (dest != nullptr)
        for (int i = 0; i < dest->num_options; ++i)
            numOptions = cupsAddOption (dest->options[i].name, dest->options[i].value, numOptions, &options);
    // Adding an option under an existing name replaces its value, so these must follow the saved
    // ones to win.
    numOptions = cupsAddOption ("copies", juce::String (juce::jlimit (1, 999, copies)).toRawUTF8(), numOptions, &options);
    numOptions = cupsAddOption ("document-format", "application/pdf", numOptions, &options);

    const int job = cupsPrintFile2 (CUPS_HTTP_DEFAULT, name.toRawUTF8(), pdf.getFullPathName().toRawUTF8(),
                                    title.toRawUTF8(), numOptions, options);
    // The message is read before the cleanup calls below, as it describes the latest CUPS
    // operation.
    if (job <= 0)
        error = juce::String::fromUTF8 (cupsLastErrorString());

    cupsFreeOptions (numOptions, options);
    cupsFreeDests (dest != nullptr ? 1 : 0, dest);
    return juce::jmax (0, job);
}
}
