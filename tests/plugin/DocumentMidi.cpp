// Writes the MIDI file the plug-in's "保存 MIDI" writes for an analysis file,
// with the export's default settings: the host test reads a captured
// document out of the plug-in's state and checks the file with mido.
//   plugin_document_midi DOCUMENT.vchord OUT.mid

#include "document/DocumentFile.h"
#include "document/MidiExport.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: plugin_document_midi DOCUMENT OUT.mid\n";
        return 2;
    }
    const auto read = DocumentFile::read (juce::File (juce::String::fromUTF8 (argv[1])));
    if (read.outcome != DocumentFile::Outcome::ok)
    {
        std::cerr << DocumentFile::message (read.outcome) << "\n";
        return 1;
    }
    const auto settings = MidiExport::fromParameters (0.0, 1.0, 0.0);
    if (! MidiExport::write (read.document, read.document.bpm, settings, juce::File (juce::String::fromUTF8 (argv[2]))))
    {
        std::cerr << MidiExport::message (false) << "\n";
        return 1;
    }
    return 0;
}
