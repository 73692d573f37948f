/*
 * Builds the index in a temporary file and renames it into place at the end. open stages the file,
 * add appends a JSON line to it, and close syncs and renames it. A failed write in add is kept in
 * error and reported by close. abandon, which the destructor also calls, drops whatever was not
 * put in place.
 */
#include "cli/CliIndex.h"
#include "cli/CliErrors.h"
#include "cli/RawPath.h"
#include "document/SafeWrite.h"

#include <cerrno>
#include <unistd.h>

namespace CliIndex
{
namespace
{
    // With step 0.001, 12.34567 becomes 12346 steps and so about 12.346.
    juce::var rounded (double value, double step)
    {
        return std::round (value / step) * step;
    }
}

std::string write (const Line& line)
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the object from here on, so nothing deletes it by hand.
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
    // The true asks for JSON on a single line, which the one-object-a-line format depends on.
    return (juce::JSON::toString (root, true) + "\n").toStdString();
}

Writer::~Writer()
{
    abandon();
}

juce::String Writer::open (const std::string& path)
{
    target = path;
    temporary = SafeWrite::stage (target, "", 0);
    if (! temporary.made())
    {
        // Saved first, since the clean-up in abandon may change errno.
        const int cause = errno;
        abandon();
        return juce::String::fromUTF8 ("无法写入索引 ") + RawPath::shown (target) + juce::String::fromUTF8 ("：")
               + CliErrors::system (cause);
    }
    return {};
}

void Writer::add (const Line& line)
{
    const int fd = temporary.descriptor();
    // After a failed write later lines are dropped, so none follows a torn one.
    if (fd < 0 || error != 0)
        return;
    const auto text = write (line);
    // A write may take only part of the text: if 200 of 300 bytes go out, the next starts at byte
    // 200.
    for (size_t done = 0; done < text.size();)
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of 0 bytes sets no errno, so EIO stands in; error must not stay 0.
            error = n < 0 ? errno : EIO;
            return;
        }
        done += (size_t) n;
    }
}

juce::String Writer::close()
{
    if (! temporary.made())
        return {};
    // fsync reports the write errors a close would.
    int cause = error;
    // Synced before the rename, so the final name is not given to data that failed to reach the
    // disk.
    if (cause == 0 && ::fsync (temporary.descriptor()) != 0)
        cause = errno;
    if (cause == 0 && ! temporary.putInPlace (target))
        cause = errno;
    if (cause == 0)
    {
        temporary = {};
        return {};
    }
    abandon();
    return juce::String::fromUTF8 ("无法写入索引 ") + RawPath::shown (target) + juce::String::fromUTF8 ("：")
           + CliErrors::system (cause);
}

void Writer::abandon()
{
    temporary = {};   // removed, unless it was put in place
}
}
