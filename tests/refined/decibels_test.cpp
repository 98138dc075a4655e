// SPDX-License-Identifier: GPL-3.0-or-later
// The fast decibels against the library's logarithm, over the range the analysis meets.
#include <gtest/gtest.h>

#include <cmath>

#include "refined/decibels.h"

namespace tono::refined {
namespace {

TEST(DecibelsTest, AgreesWithTheLogarithm) {
  for (float x : {1.0f, 1.0001f, 1.5f, 1.9999f, 2.0f, 3.0f, 10.0f, 1000.0f, 32768.0f, 1.0e7f,
                  3.4e38f}) {
    EXPECT_NEAR(Decibels(x), 20.0 * std::log10(static_cast<double>(x)), 1e-3) << x;
  }
  // Every step of a fine sweep, so that no part of the mantissa's polynomial goes wrong.
  for (float x = 1.0f; x < 64.0f; x *= 1.001f) {
    ASSERT_NEAR(Decibels(x), 20.0 * std::log10(static_cast<double>(x)), 1e-3) << x;
  }
}

}  // namespace
}  // namespace tono::refined
