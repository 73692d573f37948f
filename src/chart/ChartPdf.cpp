#include "chart/ChartBackEnd.h"
#include "document/SafeWrite.h"

namespace ChordChart
{
bool writePdf (const ChordDocument& document, const juce::File& file, int transpose, juce::String& error)
{
    const auto pages = layout (document, transpose);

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

    if (file == juce::File() || ! SafeWrite::replace (file, pdf.getData(), pdf.getSize()))
    {
        error = juce::String::fromUTF8 ("无法创建PDF，请检查目录写权限。");
        return false;
    }

    return file.existsAsFile() && file.getSize() > 0;
}
}
