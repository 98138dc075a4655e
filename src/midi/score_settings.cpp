// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/score_settings.h"

#include <charconv>

namespace tono {
namespace {

// Reads a track layout or a metre from its text form; text that doesn't match as a whole gives
// nothing.
constexpr int32_t kMostBeats = 32;
constexpr int32_t kLongestUnit = 32;

std::optional<int32_t> Number(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end check is what rejects
  // "4x".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TrackLayout> TrackLayoutFromName(std::string_view name) {
  for (int i = 0; i < 3; ++i) {
    // The index becomes the enum value, so the names must stay in the enumerators' order.
    if (name == kTrackLayoutNames[i]) return static_cast<TrackLayout>(i);
  }
  return std::nullopt;
}

std::optional<Meter> MeterFromName(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<int32_t> beats = Number(name.substr(0, slash));
  const std::optional<int32_t> unit = Number(name.substr(slash + 1));
  // A power of two has a single bit set: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test, so
  // the lower bound must exclude it: BarTicks() divides by the unit.
  if (!beats || !unit || *beats < 1 || *beats > kMostBeats || *unit < 1 || *unit > kLongestUnit ||
      (*unit & (*unit - 1)) != 0) {
    return std::nullopt;
  }
  return Meter{static_cast<uint8_t>(*beats), static_cast<uint8_t>(*unit)};
}

}  // namespace tono
