#include "EditorFixture.h"

using namespace EditorTest;

namespace
{
    // A WAV whose header claims 65535 channels: the framework's own reader
    // turns that into 2^32 - 1 channels and reads outside its arrays.
    juce::File damagedWav (const juce::File& file)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (36 + 64);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);                   // PCM
        out.writeShort ((short) 0xffff);      // channels
        out.writeInt (8000);
        out.writeInt (8000 * 2);
        out.writeShort (2);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (64);
        for (int i = 0; i < 64; ++i)
            out.writeByte ((char) i);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }
}

// The waveform follows the document's source: a readable song is drawn, a
// missing or damaged one leaves the waveform empty and nothing breaks.
TEST (EditorThumbnail, FollowsTheDocumentsSource)
{
    Session s;
    s.open();
    s.loadSong (6.0);
    const auto song = s.engine.document().source;
    EXPECT_EQ (s.editor->thumbnailPath, song);
    EXPECT_NEAR (s.editor->thumbnail.getTotalLength(), 6.0, 0.01);

    struct Case { const char* what; juce::String source; bool drawn; };
    const Case cases[] = {
        { "missing file", s.temp.folder.getChildFile ("gone.wav").getFullPathName(), false },
        { "damaged header", damagedWav (s.temp.folder.getChildFile ("damaged.wav")).getFullPathName(), false },
        { "relative path", "song1.wav", false },
        { "the song again", song, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto doc = s.engine.document();
        doc.source = c.source;
        s.engine.replace (doc, false);
        s.tick();
        EXPECT_EQ (s.editor->thumbnailPath, c.source);
        EXPECT_EQ (s.editor->thumbnail.getTotalLength() > 0, c.drawn);
    }

    // The thumbnail's change notices make the timeline draw its waveform anew.
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (! s.editor->thumbnail.isFullyLoaded() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);
    EXPECT_TRUE (s.editor->thumbnail.isFullyLoaded());
    s.editor->timeline.waveImage = juce::Image (juce::Image::ARGB, 4, 4, true);
    s.editor->thumbnail.sendSynchronousChangeMessage();
    EXPECT_FALSE (s.editor->timeline.waveImage.isValid());
}
