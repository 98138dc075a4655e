// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/key_model.h"

#include <cmath>

#include "refined/vector_clones.h"

namespace tono::refined {
namespace {

// The units of the two hidden layers, kHidden1 and kHidden2, and their weights:
// kLayer1[i * kHidden1 + j]: feature i's weight in unit j (the transposed matrix, so that
// each feature adds to all units in one sweep); likewise kLayer2 and kLayer3.
#include "refined/key_model_weights.inc"

float Logistic(float z) { return 1.0f / (1.0f + std::exp(-z)); }

}  // namespace

TONO_VECTOR_CLONES
void ModelActivations(const float* features, int64_t count, float* onset, float* sounding) {
  for (int64_t c = 0; c < count; ++c) {
    const float* x = &features[c * kFeatureCount];
    float h1[kHidden1];
    for (int32_t j = 0; j < kHidden1; ++j) h1[j] = kBias1[j];
    for (int32_t i = 0; i < kFeatureCount; ++i) {
      const float xi = x[i];
      const float* w = &kLayer1[i * kHidden1];
      for (int32_t j = 0; j < kHidden1; ++j) h1[j] += xi * w[j];
    }
    float h2[kHidden2];
    for (int32_t j = 0; j < kHidden2; ++j) h2[j] = kBias2[j];
    for (int32_t i = 0; i < kHidden1; ++i) {
      const float xi = h1[i] > 0.0f ? h1[i] : 0.0f;
      const float* w = &kLayer2[i * kHidden2];
      for (int32_t j = 0; j < kHidden2; ++j) h2[j] += xi * w[j];
    }
    float z0 = kBias3[0];
    float z1 = kBias3[1];
    for (int32_t i = 0; i < kHidden2; ++i) {
      const float xi = h2[i] > 0.0f ? h2[i] : 0.0f;
      z0 += xi * kLayer3[i * 2];
      z1 += xi * kLayer3[i * 2 + 1];
    }
    onset[c] = Logistic(z0);
    sounding[c] = Logistic(z1);
  }
}

}  // namespace tono::refined
