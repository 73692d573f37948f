#pragma once

#include <juce_core/juce_core.h>

#include <sstream>
#include <string>
#include <vector>

// Runs one of poppler-utils' readers on a file and returns what it printed
// (decoded as UTF-8); a reader that is missing or fails shows in the text,
// so the calling assertion fails visibly instead of passing on nothing.
inline juce::String readPdf (const char* tool, const juce::File& pdf)
{
    juce::StringArray command { tool, pdf.getFullPathName() };
    if (juce::String (tool) == "pdftotext")
        // In page order, line by line as laid out, not column by column.
        command.addArray ({ "-layout", "-enc", "UTF-8", "-" });

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + command.joinIntoString (" ");
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    if (process.getExitCode() != 0)
        return "failed: " + command.joinIntoString (" ") + "\n" + output;
    return output;
}

// The number after "Pages:" in pdfinfo's report, or -1.
inline int pdfPages (const juce::File& pdf)
{
    for (const auto& line : juce::StringArray::fromLines (readPdf ("pdfinfo", pdf)))
        if (line.startsWith ("Pages:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
    return -1;
}

// One page rendered by poppler's pdftoppm in shades of grey, 0 black to 255
// white; empty when the renderer failed.
struct GreyPage
{
    int width = 0, height = 0;
    double pixelsPerPoint = 1;
    std::vector<unsigned char> pixels;

    // The mean shade of the square of `half` points around a point given in points.
    double shadeAt (double x, double y, double half) const
    {
        double sum = 0;
        int n = 0;
        for (int py = (int) ((y - half) * pixelsPerPoint); py <= (int) ((y + half) * pixelsPerPoint); ++py)
            for (int px = (int) ((x - half) * pixelsPerPoint); px <= (int) ((x + half) * pixelsPerPoint); ++px)
                if (px >= 0 && py >= 0 && px < width && py < height)
                {
                    sum += pixels[(size_t) (py * width + px)];
                    ++n;
                }
        return n > 0 ? sum / n : -1;
    }
};

inline GreyPage renderPage (const juce::File& pdf, int page, int dpi)
{
    GreyPage result;
    const auto prefix = juce::File::createTempFile ("page");
    juce::ChildProcess process;
    const juce::StringArray command { "pdftoppm", "-gray", "-r", juce::String (dpi), "-f", juce::String (page), "-l",
                                      juce::String (page), "-singlefile", pdf.getFullPathName(), prefix.getFullPathName() };
    if (! process.start (command) || ! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        return result;

    const juce::File image (prefix.getFullPathName() + ".pgm");   // pdftoppm adds the extension
    juce::MemoryBlock bytes;
    const bool read = image.loadFileAsData (bytes);
    image.deleteFile();
    if (! read)
        return result;

    // A binary PGM: "P5", width, height, the largest shade, one blank, then the rows.
    const auto* data = static_cast<const char*> (bytes.getData());
    const std::string all (data, bytes.getSize());
    std::istringstream header (all);
    std::string magic;
    int width = 0, height = 0, largest = 0;
    header >> magic >> width >> height >> largest;
    const auto start = (size_t) header.tellg() + 1;
    if (magic != "P5" || largest != 255 || width <= 0 || height <= 0 || all.size() < start + (size_t) (width * height))
        return result;

    result.width = width;
    result.height = height;
    result.pixelsPerPoint = dpi / 72.0;
    result.pixels.assign (all.begin() + (std::ptrdiff_t) start, all.begin() + (std::ptrdiff_t) (start + (size_t) (width * height)));
    return result;
}
