// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_event.h"

#include <cmath>

#include "analysis/corrections.h"

namespace tono {
namespace {

constexpr int32_t kSilentMagnitude = kNormalPeak / 16;  // velocity 0 below this
constexpr double kOctavesAboveSilence = 4.0;            // log2(kNormalPeak / kSilentMagnitude)
constexpr double kVelocityPerOctave = 30.0;

}  // namespace

uint8_t MagnitudeToVelocity(int32_t magnitude) {
  if (magnitude < kSilentMagnitude) return 0;
  // The two constant logarithms keep extended precision; every result is rounded to double
  // before the next operation. Whole-number steps (180908655 -> 16, 500000000 -> 60) depend
  // on exactly this rounding.
  const long double lnFullScale = logl(static_cast<long double>(kNormalPeak));
  const long double ln2 = logl(2.0L);
  const double lnMagnitude = std::log(static_cast<double>(magnitude));
  const double lnRatio = static_cast<double>(lnMagnitude - lnFullScale);
  const double octaves = static_cast<double>(lnRatio / ln2);
  const double aboveSilence = octaves + kOctavesAboveSilence;
  const double velocity = aboveSilence * kVelocityPerOctave;
  return static_cast<uint8_t>(static_cast<int32_t>(velocity));
}

bool HoldsNotes(const MidiEventLists& lists) {
  for (int v = 1; v <= LastListInUse(lists); ++v) {
    if (!lists.lists[v].empty()) return true;
  }
  return false;
}

}  // namespace tono
