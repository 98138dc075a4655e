// SPDX-License-Identifier: GPL-3.0-or-later
// Running medians of eight sequences at once, one in each lane of a vector register.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tono::refined {

inline constexpr int kMedianLanes = 8;

// For each lane l, the sequence x_l(i) = in[l][i * stride], i = 0 .. n - 1 (the ends repeated
// beyond): out[l][i * outStride] = the median of x_l(i - size / 2) .. x_l(i + size / 2). `size`
// is one of kHarmonicMedianFrames and kPercussiveMedianKeys. Lanes may name the same sequence.
void SlidingMedians(int32_t size, const float* const (&in)[kMedianLanes], std::ptrdiff_t stride,
                    int64_t n, float* const (&out)[kMedianLanes], std::ptrdiff_t outStride);

}  // namespace tono::refined
