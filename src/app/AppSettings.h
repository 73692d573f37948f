#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

// The small settings file: device state, saved session and window size.
// On Linux it lives in ~/.config/VORLA, the counterpart of macOS's
// "Application Support/VORLA".
namespace AppSettings
{
    juce::PropertiesFile::Options options();

    // The settings file, opened only after its text has been read by the
    // safe XML parser: JUCE's own parser would hang or read out of bounds on
    // some damaged files. A file that is not well-formed XML is moved aside
    // (to "VORLA Chord.settings.damaged") so the app starts with defaults and
    // the old file is kept; a well-formed one is rewritten as JUCE itself
    // writes it when its text differs from that.
    std::unique_ptr<juce::PropertiesFile> open (const juce::PropertiesFile::Options&);

    // The session block is stored as JUCE's own base64 text (not RFC 4648).
    void storeSession (juce::PropertiesFile&, const juce::MemoryBlock&);

    // False when the text is missing, undecodable or decodes to nothing.
    bool readSession (juce::PropertiesFile&, juce::MemoryBlock& result);

    juce::Point<int> windowSize (juce::PropertiesFile&);
    void storeWindowSize (juce::PropertiesFile&, int width, int height);
}
