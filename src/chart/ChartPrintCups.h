#pragma once

#include <juce_core/juce_core.h>

// Printing through the CUPS server the client library is pointed at (the
// system's, or the one named by CUPS_SERVER / cupsSetServer).
namespace ChartPrint
{
    struct Destination
    {
        juce::String name;         // queue name, with "/instance" when it has one
        juce::String description;  // what the queue calls itself, or the name
        bool isDefault = false;
    };

    juce::Array<Destination> destinations();

    // Sends a PDF file as one job. Returns the job id, or 0 with `error`
    // set to the server's reason.
    int submit (const juce::File& pdf, const juce::String& destination, int copies, const juce::String& title,
                juce::String& error);
}
