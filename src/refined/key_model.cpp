// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/key_model.h"

#include <algorithm>
#include <cmath>

#include "refined/vector_clones.h"

namespace tono::refined {
namespace {

// The units of the two hidden layers, kHidden1 and kHidden2, and their weights:
// kLayer1[i * kHidden1 + j]: feature i's weight in unit j (the transposed matrix, so that
// each feature adds to all units in one sweep); likewise kLayer2 and kLayer3.
#include "refined/key_model_weights.inc"

// Eight cells at once, one in each lane of a vector register (two halves where registers hold
// four): every unit of every cell sums its inputs from the bias on, input by input, as for one
// cell alone, so the lanes change no bit. Units are summed a group at a time, few enough that
// their sums stay in registers.
constexpr int32_t kLanes = 8;
constexpr int32_t kGroup = 12;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));
static_assert(kHidden1 % kGroup == 0 && kHidden2 <= kGroup);

float Logistic(float z) { return 1.0f / (1.0f + std::exp(-z)); }

}  // namespace

TONO_VECTOR_CLONES
void ModelActivations(const float* features, int64_t count, float* onset, float* sounding) {
  for (int64_t c0 = 0; c0 < count; c0 += kLanes) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(kLanes, count - c0));
    // The cells' features, feature-major: x[i] holds feature i of the eight cells (lanes past
    // the last cell read zeros). Each built whole from its eight values: lanes stored one by one
    // and then read as a vector made every read wait.
    static_assert(kLanes == 8);
    static const float kNone[kFeatureCount] = {};
    const float* rows[kLanes];
    for (int32_t l = 0; l < kLanes; ++l) rows[l] = l < n ? &features[(c0 + l) * kFeatureCount] : kNone;
    Lanes x[kFeatureCount];
    for (int32_t i = 0; i < kFeatureCount; ++i) {
      x[i] = Lanes{rows[0][i], rows[1][i], rows[2][i], rows[3][i],
                   rows[4][i], rows[5][i], rows[6][i], rows[7][i]};
    }
    const Lanes zero = {};
    Lanes h1[kHidden1];
    for (int32_t g = 0; g < kHidden1; g += kGroup) {
      Lanes acc[kGroup];
      for (int32_t j = 0; j < kGroup; ++j) acc[j] = Lanes{} + kBias1[g + j];
      for (int32_t i = 0; i < kFeatureCount; ++i) {
        const Lanes xi = x[i];
        const float* w = &kLayer1[i * kHidden1 + g];
        for (int32_t j = 0; j < kGroup; ++j) acc[j] += xi * w[j];
      }
      for (int32_t j = 0; j < kGroup; ++j) h1[g + j] = acc[j] > zero ? acc[j] : zero;
    }
    Lanes h2[kHidden2];
    for (int32_t j = 0; j < kHidden2; ++j) h2[j] = Lanes{} + kBias2[j];
    for (int32_t i = 0; i < kHidden1; ++i) {
      const Lanes xi = h1[i];
      const float* w = &kLayer2[i * kHidden2];
      for (int32_t j = 0; j < kHidden2; ++j) h2[j] += xi * w[j];
    }
    Lanes z0 = Lanes{} + kBias3[0];
    Lanes z1 = Lanes{} + kBias3[1];
    for (int32_t i = 0; i < kHidden2; ++i) {
      const Lanes xi = h2[i] > zero ? h2[i] : zero;
      z0 += xi * kLayer3[i * 2];
      z1 += xi * kLayer3[i * 2 + 1];
    }
    for (int32_t l = 0; l < n; ++l) {
      onset[c0 + l] = Logistic(z0[l]);
      sounding[c0 + l] = Logistic(z1[l]);
    }
  }
}

}  // namespace tono::refined
