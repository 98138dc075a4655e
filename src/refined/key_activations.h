// SPDX-License-Identifier: GPL-3.0-or-later
// The activations stage of the note picker: from frames of note amplitudes to what every later
// decision reads, per key and frame: the tone's level with drums damped (a harmonic/percussive
// split by medians), the level a note would rise to and by how much, and the context of each
// frame (the loudest note, how drum-like or noise-like it is, each key's own level floor).
#pragma once

#include <cstdint>
#include <vector>

#include "refined/refined_tuning.h"

namespace tono::refined {

// What each key's window implies, fixed for a tuning.
struct KeyWindows {
  explicit KeyWindows(const RefinedTuning& tuning);
  std::vector<int32_t> lead;  // d by key: frames from the onset to the level it is judged by
  // By key, for the noise test: a power per unit of bandwidth, up to a constant (the window's
  // length over the shortest window), and that in dB.
  std::vector<float> noiseWeight;
  std::vector<float> noiseWeightDb;
  std::vector<int32_t> noiseSpan;  // by key: frames its window reaches either side
};

// The level floor of a key looks further back than the other decisions: blocks of kFloorBlock
// frames, the median of their mean levels over kFloorBlocksBefore blocks back and
// kFloorBlocksAfter on.
inline constexpr int32_t kFloorBlock = 8;
inline constexpr int32_t kFloorBlocksBefore = 24;
inline constexpr int32_t kFloorBlocksAfter = 2;

// The activations of the held frames [first, first + frames). Key-major arrays (key k, frame i
// at k * frames + i) unless said otherwise; levels in dB, 20 log10(amplitude + 1).
struct KeyActivations {
  int64_t first = 0;   // the recording's frame number of frame 0
  int64_t frames = 0;
  std::vector<float> amp;     // the amplitudes
  std::vector<float> harm;    // their median over time
  std::vector<float> perc;    // frame-major: their median over the keys
  std::vector<float> level;   // the tone's level, drums damped
  std::vector<float> after;   // the level lead[k] frames on
  std::vector<float> rise;    // after less the lowest level of the key's neighbourhood before
  std::vector<float> floor;   // the key's own level floor (decided frames only)
  // By frame: the loudest level, and that over loudestSpanFrames either side; the share of
  // keys louder across keys than along time, its largest within drumSpanFrames; how even the
  // key powers are (dB, -1000 where not judged).
  std::vector<float> loudest, loudestNear, drumNear, evenness;
  // Working arrays, kept from one chunk to the next.
  std::vector<float> percussive, blockMean, sortedMeans, span;

  float Level(int k, int64_t i) const { return level[static_cast<size_t>(k * frames + i)]; }
  float After(int k, int64_t i) const { return after[static_cast<size_t>(k * frames + i)]; }
  float Rise(int k, int64_t i) const { return rise[static_cast<size_t>(k * frames + i)]; }
  float Amp(int k, int64_t i) const { return amp[static_cast<size_t>(k * frames + i)]; }
  float Perc(int k, int64_t i) const { return perc[static_cast<size_t>(i * kKeyCount + k)]; }
  float Floor(int k, int64_t i) const { return floor[static_cast<size_t>(k * frames + i)]; }
  // The frame index i clamped to the held frames (the ends repeated).
  int64_t Clamp(int64_t i) const;
};

// Computes the activations of `frames` frame-major frames of kKeyCount amplitudes, the first
// being frame `first` of the recording. The floor is set for the frames to be decided,
// [decideFirst, decideEnd); `atEnd` when the frames reach the end of the recording.
void ComputeActivations(const RefinedTuning& tuning, const KeyWindows& windows,
                        const float* frameMajor, int64_t first, int64_t frames,
                        int64_t decideFirst, int64_t decideEnd, bool atEnd,
                        KeyActivations& out);

}  // namespace tono::refined
