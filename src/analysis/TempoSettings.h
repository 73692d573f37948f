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
}
