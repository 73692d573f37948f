/*
 * Assembles the file in memory from the inside out. Each chunk's payload is written to a stream of
 * its own, the local `chunk` helper appends it to one shared body, and the FORM header goes in
 * front last, since it needs the body's final size. The tone comes from a separate function of the
 * frame index, so a single sample's value can be computed without building a file.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

// An AIFF file built byte by byte: one second of a 440 Hz tone, 16-bit mono
// at 44.1 kHz, after a marker chunk and a comment chunk with as many entries
// as asked (each format allows 65,535). Each comment carries `text`.
namespace fixtures
{
inline short commentedAiffSample (int n) { return (short) std::lround (12000.0 * std::sin (2.0 * M_PI * 440.0 * n / 44100.0)); }

inline juce::MemoryBlock commentedAiff (int markers, int comments, const char* text = "x")
{
    constexpr int frames = 44100;
    juce::MemoryOutputStream body;
    const auto chunk = [&] (const char* name, const juce::MemoryBlock& data) {
        body.write (name, 4);
        body.writeIntBigEndian ((int) data.getSize());
        body.write (data.getData(), data.getSize());
        // Chunks start on even offsets: an odd payload gets a zero byte that the size field above
        // does not count.
        if (data.getSize() % 2 != 0)
            body.writeByte (0);
    };

    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian (1);
    comm.writeIntBigEndian (frames);
    comm.writeShortBigEndian (16);
    const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    comm.write (rate44100, 10);
    chunk ("COMM", comm.getMemoryBlock());

    juce::MemoryOutputStream mark;
    // Going through unsigned short keeps the bit pattern for counts above 32,767; 65,535 is
    // written as FF FF.
    mark.writeShortBigEndian ((short) (unsigned short) markers);
    for (int i = 0; i < markers; ++i)
    {
        mark.writeShortBigEndian ((short) (unsigned short) (i + 1));
        mark.writeIntBigEndian (i % frames);
        mark.writeByte (0); // an empty name, padded to an even length
        mark.writeByte (0);
    }
    chunk ("MARK", mark.getMemoryBlock());

    juce::MemoryOutputStream comt;
    const auto length = (int) std::strlen (text);
    comt.writeShortBigEndian ((short) (unsigned short) comments);
    for (int i = 0; i < comments; ++i)
    {
        comt.writeIntBigEndian (0);
        // Marker ids start at 1 and are reused in turn: with 3 markers, comments 0 to 3 refer to
        // 1, 2, 3, 1. Without markers the id is 0, which also avoids a modulo by zero.
        comt.writeShortBigEndian ((short) (unsigned short) (markers > 0 ? i % markers + 1 : 0));
        comt.writeShortBigEndian ((short) length);
        comt.write (text, (size_t) length);
        if (length % 2 != 0)
            comt.writeByte (0);
    }
    chunk ("COMT", comt.getMemoryBlock());

    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    for (int n = 0; n < frames; ++n)
        ssnd.writeShortBigEndian (commentedAiffSample (n));
    chunk ("SSND", ssnd.getMemoryBlock());

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    // The FORM size includes the four bytes of the "AIFF" type that follows it.
    file.writeIntBigEndian ((int) body.getDataSize() + 4);
    file.write ("AIFF", 4);
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}
}
