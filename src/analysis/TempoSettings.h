#pragma once

// The fixed settings the tempo run and its judgement share.
namespace TempoAnalysis::Settings
{
inline constexpr double analysisRate = 11025.0;
inline constexpr int blockLength = 4096;
inline constexpr int envelopeFrame = 128;
inline constexpr double shortestSong = 8.0;
inline constexpr double longestSong = 900.0;
inline constexpr double shortestStableSong = 24.0;
inline constexpr double slowestBpm = 45.0;
inline constexpr double fastestBpm = 190.0;

// One-pole low-pass at 180 Hz: 1 - exp(-2 pi 180 / 11025), so that the
// envelope follows the kick and the bass, where the beat is, not the melody.
inline constexpr double envelopeCoefficient = 0.09749641570057133;

// The refinement of the chosen tempo: how far it may move (a fraction of the
// tempo, well inside the gap to any other pulse level), how many seconds of
// lag the comb of beats spans, and how strongly the onsets must repeat at the
// new period, as a fraction of their energy (unrelated onsets reach about
// 0.07 on 8 s, steady music 0.5 and more).
inline constexpr double refinementRange = 0.03;
inline constexpr double refinementSpan = 12.0;
inline constexpr double refinementStrength = 0.2;
}
