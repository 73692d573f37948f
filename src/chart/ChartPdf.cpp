#include "chart/ChartBackEnd.h"
#include "document/SafeWrite.h"

#include <algorithm>
#include <ctime>

namespace
{
    // With SOURCE_DATE_EPOCH set (the reproducible-builds convention) the
    // PDF's dates are that time, so the same song gives the same bytes on
    // every run. The dates are rewritten in place, digit for digit, which
    // keeps every offset in the file valid; Cairo 1.16 cannot be given a
    // date itself without writing it malformed.
    void applySourceDateEpoch (juce::MemoryBlock& pdf)
    {
        const auto epoch = juce::SystemStats::getEnvironmentVariable ("SOURCE_DATE_EPOCH", {});
        if (epoch.isEmpty() || ! epoch.containsOnly ("0123456789") || epoch.length() > 12)
            return;

        const auto seconds = (std::time_t) epoch.getLargeIntValue();
        std::tm utc {};
        gmtime_r (&seconds, &utc);
        char digits[16] = {};
        if (std::strftime (digits, sizeof (digits), "%Y%m%d%H%M%S", &utc) != 14)
            return;

        auto* begin = static_cast<char*> (pdf.getData());
        auto* end = begin + pdf.getSize();
        for (const std::string key : { "/CreationDate (D:", "/ModDate (D:" })
        {
            auto* at = std::search (begin, end, key.begin(), key.end());
            if (end - at >= (std::ptrdiff_t) key.size() + 14
                && std::all_of (at + key.size(), at + key.size() + 14, [] (char c) { return c >= '0' && c <= '9'; }))
                std::copy (digits, digits + 14, at + key.size());
        }
    }
}

namespace ChordChart
{
bool writePdf (const ChordDocument& document, const juce::File& file, int transpose, juce::String& error, Diagrams diagrams)
{
    const auto pages = layout (document, transpose, diagrams);

    juce::Array<int> all;
    for (int i = 0; i < (int) pages.pages.size(); ++i)
        all.add (i);

    // The whole PDF is made first and then put in place in one step, so a
    // failure never leaves a half-written chart over an earlier one.
    juce::MemoryBlock pdf;
    if (! ChartBackEnd::pdf (pages, all, pdf))
    {
        error = juce::String::fromUTF8 ("PDF和弦谱生成失败，原有文件未改动。");
        return false;
    }
    applySourceDateEpoch (pdf);

    if (file == juce::File() || ! SafeWrite::replace (file, pdf.getData(), pdf.getSize()))
    {
        error = juce::String::fromUTF8 ("无法创建PDF，请检查目录写权限。");
        return false;
    }

    return file.existsAsFile() && file.getSize() > 0;
}
}
