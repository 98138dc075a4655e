// SPDX-License-Identifier: GPL-3.0-or-later
// Levels in decibels, fast: 20 log10(x) for the many values of the analysis, through the
// exponent of the float and a polynomial for its mantissa (within 0.0001 dB), the same on every
// machine. The dB values only gate and compare; they are never written.
#pragma once

#include <cstdint>
#include <cstring>

namespace tono::refined {

// 20 log10(x) for x >= 1 (as the analysis has it: amplitude + 1).
inline float Decibels(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int32_t exponent = static_cast<int32_t>(bits >> 23) - 127;
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;  // the mantissa, 1 <= m < 2
  float m;
  std::memcpy(&m, &bits, sizeof m);
  // log2(m) on [1, 2) by a polynomial in t = m - 1 (least-squares fit, degree 6).
  const float t = m - 1.0f;
  const float log2m =
      t * (1.44251703f +
           t * (-0.71789838f +
                t * (0.45689417f + t * (-0.27736505f + t * (0.12191414f - t * 0.0260663f)))));
  constexpr float kDbPerOctave = 6.0205999f;  // 20 log10(2)
  return (static_cast<float>(exponent) + log2m) * kDbPerOctave;
}

}  // namespace tono::refined
