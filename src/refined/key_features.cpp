// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/key_features.h"

#include <algorithm>

#include "refined/vector_clones.h"

namespace tono::refined {
namespace {

constexpr float kRangeDb = 60.0f;  // levels further below the reference read as this far
constexpr float kDbScale = 1.0f / 20.0f;
constexpr float kSilentDb = 6.0f;  // amplitude 1 on the 16-bit scale: nothing to judge

// Offsets (frames) at which the key itself is read, and (key, frame) offsets of its
// neighbours, in the order of the features.
constexpr int32_t kOwnFrames[] = {-8, -5, -3, -2, -1, 0, 1, 2, 3, 5, 8};
struct Relative {
  int32_t key;
  int32_t frame;
};
constexpr Relative kAround[] = {
    {-1, -2}, {-1, 0}, {-1, 2}, {1, -2}, {1, 0}, {1, 2}, {-2, 0}, {2, 0},
    {-12, -2}, {-12, 0}, {-12, 2}, {-19, 0}, {-19, 2}, {-24, 0}, {-28, 0},
    {12, -2}, {12, 0}, {12, 2}, {19, 0}, {24, 0}};
constexpr int32_t kMeanFrames[] = {-2, 0, 2};
constexpr int32_t kOwnCount = sizeof kOwnFrames / sizeof kOwnFrames[0];
constexpr int32_t kAroundCount = sizeof kAround / sizeof kAround[0];
constexpr int32_t kMeanCount = sizeof kMeanFrames / sizeof kMeanFrames[0];
constexpr int32_t kFarFrames[] = {-16, 16};
// Keys whose rise at the same moment tells a note from a harmonic of another: the octaves,
// twelfths and double octaves on both sides, and the keys beside it.
constexpr int32_t kRisingKeys[] = {-24, -19, -12, 12, 19, 24, -1, 1};
// The fifth, sixth and eighth harmonics: a fundamental under its third shows in them too.
constexpr int32_t kHighHarmonics[] = {28, 31, 36};
constexpr int32_t kRisingCount = sizeof kRisingKeys / sizeof kRisingKeys[0];
constexpr int32_t kHighCount = sizeof kHighHarmonics / sizeof kHighHarmonics[0];
static_assert(kOwnCount + kAroundCount + kMeanCount + 3 + 5 + 2 + kRisingCount + kHighCount + 3 == kFeatureCount);

}  // namespace

TONO_VECTOR_CLONES
void KeyFeatures(const float* levels, int64_t frames, int64_t from, int64_t to,
                 const int32_t* lead, FeatureCells& out, int32_t onlyKey) {
  if (frames <= 0 || from >= to) return;
  // The frames [from - reach, to + reach), their first and last repeated past the levels held,
  // each row padded with keys that sound nothing, so that no read needs a test.
  constexpr int32_t kPad = 36;
  constexpr int32_t kRow = kKeyCount + 2 * kPad;
  const int64_t first = from - kFeatureReach;
  const int64_t span = to - from + 2 * kFeatureReach;
  std::vector<float> padded(static_cast<size_t>(span) * kRow, -1000.0f);
  std::vector<float> loudest(static_cast<size_t>(span));
  std::vector<float> mean(static_cast<size_t>(span));
  std::vector<float> rising(static_cast<size_t>(span), 0.0f);
  std::vector<float> crowded(static_cast<size_t>(span));
  for (int64_t i = 0; i < span; ++i) {
    const float* row = &levels[std::clamp<int64_t>(first + i, 0, frames - 1) * kKeyCount];
    std::copy(row, row + kKeyCount, &padded[static_cast<size_t>(i) * kRow + kPad]);
    float m = row[0];
    float sum = 0.0f;
    for (int32_t k = 0; k < kKeyCount; ++k) {
      m = std::max(m, row[k]);
      sum += row[k];
    }
    loudest[i] = m;
    mean[i] = sum / static_cast<float>(kKeyCount);
    // How many keys come within 12 dB of the frame's loudest: few for notes, many for a drum
    // or noise.
    int32_t close = 0;
    for (int32_t k = 0; k < kKeyCount; ++k) close += row[k] > m - 12.0f ? 1 : 0;
    crowded[i] = static_cast<float>(close) / static_cast<float>(kKeyCount);
  }
  // The frame's broad rise: the mean over the keys of how far each rises from two frames back
  // to one on (a drum or a chord's attack lifts many keys at once).
  for (int64_t i = 2; i + 1 < span; ++i) {
    const float* before = &padded[static_cast<size_t>(i - 2) * kRow + kPad];
    const float* after = &padded[static_cast<size_t>(i + 1) * kRow + kPad];
    float sum = 0.0f;
    for (int32_t k = 0; k < kKeyCount; ++k) sum += std::max(after[k] - before[k], 0.0f);
    rising[i] = sum / static_cast<float>(kKeyCount);
  }
  // Read key k (of the padded row) at frame t.
  const auto L = [&](int32_t k, int64_t t) { return padded[static_cast<size_t>(t - first) * kRow + kPad + k]; };
  const auto at = [&](const std::vector<float>& v, int64_t t) { return v[static_cast<size_t>(t - first)]; };
  float near[kKeyCount];
  // The rises of every key at the frame (the keys of the padding rise by nothing).
  float rises[kRow] = {};
  for (int64_t t = from; t < to; ++t) {
    // Found in a value of its own: `relative` reads it by reference, which kept it in memory.
    float peak = at(loudest, t);
    for (int64_t j = t - kLoudestReach; j <= t + kLoudestReach; ++j) peak = std::max(peak, at(loudest, j));
    const float reference = peak;
    const float lowest = reference - kRangeDb;
    const auto relative = [&](float level) {
      return (std::min(std::max(level, lowest), reference) - reference) * kDbScale + 1.5f;
    };
    const float gate = std::max(reference - kJudgedBelowDb, kSilentDb);
    // The keys asked about and those beside them.
    const int32_t nearFrom = onlyKey < 0 ? 0 : std::max(onlyKey - 1, 0);
    const int32_t nearTo = onlyKey < 0 ? kKeyCount : std::min(onlyKey + 2, kKeyCount);
    for (int32_t k = nearFrom; k < nearTo; ++k) near[k] = L(k, t - kJudgedSpan);
    for (int64_t j = t - kJudgedSpan + 1; j <= t + kJudgedSpan; ++j) {
      for (int32_t k = nearFrom; k < nearTo; ++k) near[k] = std::max(near[k], L(k, j));
    }
    const int32_t keyFrom = onlyKey < 0 ? 0 : onlyKey;
    const int32_t keyTo = onlyKey < 0 ? kKeyCount : onlyKey + 1;
    // The judged keys first, so that the frame's cells are made room for at once.
    int32_t judged[kKeyCount];
    int32_t count = 0;
    for (int32_t k = keyFrom; k < keyTo; ++k) {
      // A key that sounds shows as a peak across the keys (its neighbours hear its skirts).
      if (!(near[k] >= gate) || (k > 0 && near[k - 1] > near[k] + kPeakSlackDb) || (k + 1 < kKeyCount && near[k + 1] > near[k] + kPeakSlackDb)) {
        continue;
      }
      judged[count++] = k;
    }
    if (count == 0) continue;
    // The rises of every key at the frame, once for all its cells, key by key in the inner
    // loops so that they run in vector registers.
    const float* row = &padded[static_cast<size_t>(t - first) * kRow + kPad];  // key 0 at t
    {
      float before[kKeyCount];
      float after[kKeyCount];
      std::copy(row - 4 * kRow, row - 4 * kRow + kKeyCount, before);
      std::copy(row, row + kKeyCount, after);
      for (int32_t j = 1; j <= 3; ++j) {
        const float* earlier = row - (4 - j) * kRow;
        const float* later = row + j * kRow;
        for (int32_t q = 0; q < kKeyCount; ++q) {
          const float e = earlier[q];
          const float l = later[q];
          before[q] = e < before[q] ? e : before[q];
          after[q] = after[q] < l ? l : after[q];
        }
      }
      for (int32_t q = 0; q < kKeyCount; ++q) {
        rises[kPad + q] = std::clamp((after[q] - before[q]) * kDbScale, -3.0f, 3.0f);
      }
    }
    // The values that read every key at the same offsets, worked out for the keys asked about
    // all at once (in vector registers); each cell copies its own, and works out the few that
    // depend on its key's lead.
    // Only the keys from the first judged to the last.
    const int32_t gridFrom = judged[0];
    const int32_t gridTo = judged[count - 1] + 1;
    float grid[kFeatureCount][kKeyCount];
    const auto fill = [&](int32_t f, const float* in) {
      for (int32_t k = gridFrom; k < gridTo; ++k) grid[f][k] = relative(in[k]);
    };
    int32_t f = 0;
    for (int32_t o : kOwnFrames) fill(f++, row + o * kRow);
    for (const Relative& r : kAround) fill(f++, row + r.frame * kRow + r.key);
    constexpr int32_t kRiseAt = kOwnCount + kAroundCount + kMeanCount + 2;
    constexpr int32_t kFloorAt = kRiseAt + 4;
    for (int32_t k = gridFrom; k < gridTo; ++k) grid[kRiseAt][k] = rises[kPad + k];
    {
      float floor[kKeyCount];
      const float* in = row - kFloorReach * kRow;
      for (int32_t k = gridFrom; k < gridTo; ++k) floor[k] = in[k];
      for (int32_t j = -kFloorReach + 4; j <= kFloorReach; j += 4) {
        in = row + j * kRow;
        for (int32_t k = gridFrom; k < gridTo; ++k) floor[k] = in[k] < floor[k] ? in[k] : floor[k];
      }
      for (int32_t k = gridFrom; k < gridTo; ++k) {
        grid[kFloorAt][k] = std::clamp((row[k] - floor[k]) * kDbScale, -3.0f, 3.0f);
        grid[kFloorAt + 1][k] = std::clamp((row[k + 2 * kRow] - row[k - 2 * kRow]) * kDbScale, -3.0f, 3.0f);
      }
    }
    f = kFloorAt + 2;
    for (int32_t o : kFarFrames) fill(f++, row + o * kRow);
    for (int32_t r : kRisingKeys) {
      for (int32_t k = gridFrom; k < gridTo; ++k) grid[f][k] = rises[kPad + k + r];
      ++f;
    }
    for (int32_t r : kHighHarmonics) fill(f++, row + r);
    const float loudestHere = at(loudest, t);
    for (int32_t k = gridFrom; k < gridTo; ++k) grid[f][k] = std::clamp((row[k] - loudestHere) * kDbScale, -3.0f, 0.0f);
    const int32_t gridEnd = ++f;
    float frameValues[kMeanCount + 1];
    for (int32_t i = 0; i < kMeanCount; ++i) frameValues[i] = relative(at(mean, t + kMeanFrames[i]));
    frameValues[kMeanCount] = (reference - kRangeDb) / 30.0f;
    const float risingHere = std::min(at(rising, t) * (1.0f / 6.0f), 3.0f);
    const float crowdedHere = at(crowded, t);
    // Written in place: a cell built on the stack value by value and then copied out made each
    // copy wait for the single values it read.
    const size_t base = out.key.size();
    out.key.insert(out.key.end(), judged, judged + count);
    out.frame.resize(base + static_cast<size_t>(count), t);
    out.values.resize((base + static_cast<size_t>(count)) * kFeatureCount);
    for (int32_t c = 0; c < count; ++c) {
      const int32_t k = judged[c];
      float* v = &out.values[(base + static_cast<size_t>(c)) * kFeatureCount];
      for (int32_t i = 0; i < kOwnCount + kAroundCount; ++i) v[i] = grid[i][k];
      for (int32_t i = 0; i <= kMeanCount; ++i) v[kOwnCount + kAroundCount + i] = frameValues[i];
      v[kRiseAt - 1] = static_cast<float>(k - kKeyCount / 2) / static_cast<float>(kKeyCount / 2);
      v[kRiseAt] = grid[kRiseAt][k];
      // Over the key's own lead d: the level d frames on against the lowest, over a few frames
      // from d back, of the key and its neighbours (a rise the key's window can show), the
      // level there, and how far it stands over the three keys on each side.
      const int32_t d = lead[k];
      const int32_t dip = std::max(1, (d + 1) / 3);
      const float ahead = L(k, t + d);
      float low = 1000.0f;
      for (int64_t j = t - d; j <= t - d + dip; ++j) {
        low = std::min(low, std::max({L(k - 1, j), L(k, j), L(k + 1, j)}));
      }
      v[kRiseAt + 1] = std::clamp((ahead - low) * kDbScale, -3.0f, 3.0f);
      v[kRiseAt + 2] = relative(ahead);
      float around = 0.0f;
      for (int32_t q = 1; q <= 3; ++q) around += std::max(L(k - q, t + d), lowest) + std::max(L(k + q, t + d), lowest);
      v[kRiseAt + 3] = std::clamp((ahead - around / 6.0f) * kDbScale, -3.0f, 3.0f);
      for (int32_t i = kFloorAt; i < gridEnd; ++i) v[i] = grid[i][k];
      v[gridEnd] = risingHere;
      v[gridEnd + 1] = crowdedHere;
    }
  }
}

}  // namespace tono::refined
