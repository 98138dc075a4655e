// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/sliding_median.h"

#include <algorithm>

#include "refined/refined_tuning.h"
#include "refined/vector_clones.h"

namespace tono::refined {
namespace {

typedef float Values __attribute__((vector_size(kMedianLanes * sizeof(float))));
typedef int32_t Counts __attribute__((vector_size(kMedianLanes * sizeof(int32_t))));

// Each lane keeps its window sorted: a step takes the oldest value out and the new one in, its
// place found by counting the values below it and the values between moved over by selecting.
// No branch depends on the data, so every lane follows the same instructions.
template <int32_t Size>
__attribute__((always_inline)) inline void Run(const float* const (&in)[kMedianLanes],
                                               std::ptrdiff_t stride, int64_t n,
                                               float* const (&out)[kMedianLanes],
                                               std::ptrdiff_t outStride) {
  constexpr int32_t radius = Size / 2;
  const auto at = [&](int64_t i) { return std::clamp<int64_t>(i, 0, n - 1) * stride; };
  const auto gather = [&](int64_t i, Values& v) {
    const std::ptrdiff_t offset = at(i);
    for (int l = 0; l < kMedianLanes; ++l) v[l] = in[l][offset];
  };
  // w[1 .. Size] is the window; w[0] and w[Size + 1] pad the moves.
  Values w[Size + 2] = {};
  for (int l = 0; l < kMedianLanes; ++l) {
    float first[Size];
    for (int32_t j = 0; j < Size; ++j) first[j] = in[l][at(j - radius)];
    std::sort(first, first + Size);
    for (int32_t j = 0; j < Size; ++j) w[j + 1][l] = first[j];
  }
  for (int l = 0; l < kMedianLanes; ++l) out[l][0] = w[radius + 1][l];
  for (int64_t i = 1; i < n; ++i) {
    Values old;
    Values add;
    gather(i - 1 - radius, old);
    gather(i + radius, add);
    Counts from = {};   // where `old` is: the values below it
    Counts below = {};  // the values below `add`
    for (int32_t j = 1; j <= Size; ++j) {
      from -= w[j] < old;  // a true comparison is -1
      below -= w[j] < add;
    }
    const Counts to = below + (below > from);  // where `add` goes once `old` is out
    Values moved[Size];
    for (int32_t j = 0; j < Size; ++j) {
      const Counts at = Counts{} + j;
      const Values shifted =
          ((at >= from) & (at < to)) ? w[j + 2] : (((at > to) & (at <= from)) ? w[j] : w[j + 1]);
      moved[j] = at == to ? add : shifted;
    }
    for (int32_t j = 0; j < Size; ++j) w[j + 1] = moved[j];
    for (int l = 0; l < kMedianLanes; ++l) out[l][i * outStride] = w[radius + 1][l];
  }
}

TONO_VECTOR_CLONES void RunFrames(const float* const (&in)[kMedianLanes], std::ptrdiff_t stride,
                                  int64_t n, float* const (&out)[kMedianLanes],
                                  std::ptrdiff_t outStride) {
  Run<kHarmonicMedianFrames>(in, stride, n, out, outStride);
}

TONO_VECTOR_CLONES void RunKeys(const float* const (&in)[kMedianLanes], std::ptrdiff_t stride,
                                int64_t n, float* const (&out)[kMedianLanes],
                                std::ptrdiff_t outStride) {
  Run<kPercussiveMedianKeys>(in, stride, n, out, outStride);
}

}  // namespace

void SlidingMedians(int32_t size, const float* const (&in)[kMedianLanes], std::ptrdiff_t stride,
                    int64_t n, float* const (&out)[kMedianLanes], std::ptrdiff_t outStride) {
  if (n <= 0) return;
  if (size == kHarmonicMedianFrames) {
    RunFrames(in, stride, n, out, outStride);
  } else {
    RunKeys(in, stride, n, out, outStride);
  }
}

}  // namespace tono::refined
