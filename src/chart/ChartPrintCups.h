#pragma once

#include "chart/ChordChart.h"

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

    // What the user chose in the print dialog.
    struct Job
    {
        juce::String destination;
        int copies = 1;
        int firstPage = 1;   // from 1, inclusive
        int lastPage = 1;
    };

    juce::Array<Destination> destinations();

    // The chosen pages of the chart as one PDF job (the pages are cut here, not
    // left to the server, so a range works on every queue). Returns the job
    // id, or 0 with `error` set.
    int printChart (const ChordChart::Pages& pages, const Job& job, juce::String& error);

    // Sends a PDF file as one job. Returns the job id, or 0 with `error`
    // set to the server's reason.
    int submit (const juce::File& pdf, const juce::String& destination, int copies, const juce::String& title,
                juce::String& error);
}
