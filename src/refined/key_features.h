// SPDX-License-Identifier: GPL-3.0-or-later
// What the learned stage sees of each key and frame: the key's level and its neighbours' (the
// keys beside it, its octaves, twelfths and double octaves below and above) at a few frames
// around, each relative to the loudest level nearby, with the frame's mean level, how loud the
// recording is there, the key's place, its own rise over a few frames and over its window's
// lead, how far it stands over the keys around it and over its own floor; then the rises of its
// octaves, twelfths, double octaves and the keys beside it at the same moment, its fifth, sixth
// and eighth harmonics, how far it stands under the frame's loudest key, and how broadly the
// frame rises and how many keys come near its loudest (a drum, noise). Levels come in dB,
// 20 log10(amplitude + 1), frame-major.
//
// Every value at frame t reads levels at most kFeatureReach frames from t; levels outside the
// recording repeat its first or last frame, so a chunk with that much context on both sides
// gives the features that the whole recording at once would.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/refined_tuning.h"

namespace tono::refined {

inline constexpr int32_t kFeatureCount = 58;
inline constexpr int32_t kLoudestReach = 16;  // frames either side for the reference level
// The farthest read: the key's own floor, kFloorReach frames either side; the key-scaled rise
// reaches 2 x its lead, at most 2 x 7 frames, and a key beside it.
inline constexpr int32_t kFloorReach = 24;
inline constexpr int32_t kFeatureReach = kLoudestReach + kFloorReach;

// A cell, key k at frame t, is worth judging when its loudest level within kJudgedSpan frames
// comes within kJudgedBelowDb of the reference and at most kPeakSlackDb under that of the keys
// beside it; other cells sound nothing.
inline constexpr float kJudgedBelowDb = 40.0f;
inline constexpr float kPeakSlackDb = 3.0f;
inline constexpr int32_t kJudgedSpan = 8;

struct FeatureCells {
  std::vector<int32_t> key;    // key index of each judged cell
  std::vector<int64_t> frame;  // its frame, counted in the levels given
  std::vector<float> values;   // kFeatureCount per cell, cell-major
};

// The judged cells of frames [from, to) of `levels` (frames x kKeyCount), key by key within each
// frame, appended to `out`. `frames`: how many frames `levels` holds; frames before its first or
// after its last repeat those, so a caller that holds part of a recording keeps kFeatureReach
// frames of context on each side that is not the recording's end.
// `lead`: by key, the frames from an onset to the level it is judged by (KeyWindows). With
// `onlyKey` >= 0, the cells of that key index alone.
void KeyFeatures(const float* levels, int64_t frames, int64_t from, int64_t to,
                 const int32_t* lead, FeatureCells& out, int32_t onlyKey = -1);

}  // namespace tono::refined
