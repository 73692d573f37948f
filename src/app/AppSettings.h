#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

class ChordProcessor;

// The small settings file: device state, saved session and window size.
// On Linux it lives in ~/.config/VORLA, the counterpart of macOS's
// "Application Support/VORLA".
namespace AppSettings
{
    juce::PropertiesFile::Options options();

    // The settings file, opened only after its text has been read by the
    // safe XML parser: JUCE's own parser would hang or read out of bounds on
    // some damaged files. A file that is not well-formed XML is moved aside
    // (see `setAside`) so the app starts with defaults and the old file is
    // kept; `setAsideCopy`, when given, receives the copy's name (or stays as
    // it is when nothing was set aside). A well-formed file is rewritten as
    // JUCE itself writes it when its text differs from that.
    //
    // Its own saves (the delayed one after a change and the last one when it
    // is deleted) go through `save`, never through JUCE's writer.
    std::unique_ptr<juce::PropertiesFile> open (const juce::PropertiesFile::Options&, juce::File* setAsideCopy = nullptr);

    // Moves a damaged settings file aside, beside it, under the first free
    // name of "VORLA Chord.settings.damaged", "….damaged-2", "….damaged-3"…,
    // never over an earlier copy. Returns the copy, or no file when it could
    // not be moved.
    juce::File setAside (const juce::File& file);

    // The settings as they stand, for a run that must leave the file as it
    // is (the self-verification mode): read through the safe parser, held in
    // memory, never written, and nothing moved aside.
    std::unique_ptr<juce::PropertiesFile> readOnly (const juce::PropertiesFile::Options&);

    // Writes the settings when they changed, in JUCE's XML form, through a
    // temporary sibling that is synced and renamed over the file: a crash or
    // a full disk leaves the previous file whole. JUCE's own save deletes the
    // file before renaming its temporary one into place, and takes a short
    // last write for success, so a full disk can leave a cut-off file or none.
    // False when the file could not be written; it stays marked as changed.
    bool save (juce::PropertiesFile&);

    // The session block is stored as JUCE's own base64 text (not RFC 4648).
    // A background save still running is finished first, so that it cannot
    // put an older session into the file afterwards.
    void storeSession (juce::PropertiesFile&, const juce::MemoryBlock&);

    // The session saved without stopping the window: `makeBlock` runs on the
    // settings file's writer thread, which then stores the block as
    // storeSession does and writes the settings as save does. Saves follow
    // one another in order; one waiting behind a running save is replaced by
    // a newer one. When a write fails, `failed` is called on the message
    // thread. The settings keep the session of the last successful write, so
    // a save on the message thread never brings back an older one.
    //
    // False when the last background write that finished had failed (the
    // caller then knows the session is not on disk), true otherwise. A
    // settings object not made by `open` is saved at once instead, and the
    // result of that save is returned.
    bool saveSessionInBackground (juce::PropertiesFile&, std::function<juce::MemoryBlock()> makeBlock,
                                  std::function<void()> failed);

    // The engine's session saved that way, as the app's autosave does: the
    // snapshot is taken here, on the message thread; a failed write tells the
    // engine to save again. Background saves must be finished before the
    // engine goes away.
    bool saveSessionInBackground (juce::PropertiesFile&, ChordProcessor&);

    // Waits for the background saves handed over so far and takes in their
    // results on the calling (message) thread.
    void finishBackgroundSaves (juce::PropertiesFile&);

    // False when the text is missing, undecodable or decodes to nothing
    // (including a byte count JUCE's decoder would take for gigabytes).
    bool readSession (juce::PropertiesFile&, juce::MemoryBlock& result);

    juce::Point<int> windowSize (juce::PropertiesFile&);
    void storeWindowSize (juce::PropertiesFile&, int width, int height);

    // The interface scale the user chose: "auto", or a percentage from 100
    // to 300. Returns InterfaceScale::automatic (0) for "auto", a missing
    // key or anything unusable, else the percentage.
    int interfaceScale (juce::PropertiesFile&);
    void storeInterfaceScale (juce::PropertiesFile&, int choice);
}
