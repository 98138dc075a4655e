// SPDX-License-Identifier: GPL-3.0-or-later
// The learned stage's model: from the features of a cell (key_features.h) the chance that a
// note starts there and that a note sounds there. Two small fully connected layers with
// rectifiers, then two logistic outputs; the weights are trained by training/train_model.py and
// built in (key_model_weights.inc).
//
// Every output's sums run in one fixed order, so the results are the same bits on every
// processor, whatever the width of its vector registers.
#pragma once

#include <cstdint>

#include "refined/key_features.h"

namespace tono::refined {

// For `count` cells of `features` (kFeatureCount each): onset[c] and sounding[c] in 0..1.
void ModelActivations(const float* features, int64_t count, float* onset, float* sounding);

}  // namespace tono::refined
