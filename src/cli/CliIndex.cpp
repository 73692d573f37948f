#include "cli/CliIndex.h"
#include "cli/RawPath.h"

namespace CliIndex
{
namespace
{
    juce::var rounded (double value, double step)
    {
        return std::round (value / step) * step;
    }
}

std::string write (const Line& line)
{
    auto* object = new juce::DynamicObject();
    juce::var root (object);
    object->setProperty ("path", RawPath::shown (line.path));
    object->setProperty ("status", line.status);
    object->setProperty ("error", line.error.isNotEmpty() ? juce::var (line.error) : juce::var());
    object->setProperty ("duration", line.duration >= 0 ? rounded (line.duration, 0.001) : juce::var());
    object->setProperty ("key", line.key.isNotEmpty() ? juce::var (line.key) : juce::var());
    object->setProperty ("tempo", line.tempo > 0 ? rounded (line.tempo, 0.01) : juce::var());
    object->setProperty ("chords", line.chords >= 0 ? juce::var (line.chords) : juce::var());
    juce::Array<juce::var> outputs;
    for (const auto& output : line.outputs)
        outputs.add (RawPath::shown (output));
    object->setProperty ("outputs", outputs);
    object->setProperty ("seconds", rounded (std::max (0.0, line.seconds), 0.001));
    return (juce::JSON::toString (root, true) + "\n").toStdString();
}
}
