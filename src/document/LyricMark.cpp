#include "document/LyricMark.h"

namespace
{
// The longest leading decimal number of a text made of digits and dots:
// "12.3.4" reads as 12.3, "" and "." as 0.
double leadingNumber (const juce::String& digitsAndDots)
{
    const int firstDot = digitsAndDots.indexOfChar ('.');
    const int secondDot = firstDot < 0 ? -1 : digitsAndDots.indexOfChar (firstDot + 1, '.');
    return (secondDot < 0 ? digitsAndDots : digitsAndDots.substring (0, secondDot)).getDoubleValue();
}
} // namespace

std::optional<double> LyricMark::read (const juce::String& text)
{
    const int colon = text.indexOfChar (':');

    if (colon < 0 || text.indexOfChar (colon + 1, ':') >= 0)
        return std::nullopt;

    const auto minutes = text.substring (0, colon);
    const auto seconds = text.substring (colon + 1);

    if (! minutes.containsOnly ("0123456789") || ! seconds.containsOnly ("0123456789."))
        return std::nullopt;

    return minutes.getDoubleValue() * 60.0 + leadingNumber (seconds);
}
