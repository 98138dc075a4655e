// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/analysis_source.h"

#include <algorithm>
#include <cstdio>

namespace tono {

// Measures the formatted text first, then writes it into a string of that size, so a long name is
// not cut.
std::string InformationLine(const std::string& name, int64_t frames, int32_t rate,
                            int32_t channels, int32_t bits) {
  constexpr const char* kFormat = "WAV name:%s Length: %.2fs Freq: %d Channels: %d  %dBit\n";
  const double seconds = static_cast<double>(frames) / rate;
  const int length = std::snprintf(nullptr, 0, kFormat, name.c_str(), seconds, rate, channels, bits);
  // snprintf returns a negative length on failure, which would otherwise convert to a huge size.
  std::string line(static_cast<std::size_t>(std::max(length, 0)), '\0');
  // The extra byte admits the terminating null, which lands on the string's own.
  std::snprintf(line.data(), line.size() + 1, kFormat, name.c_str(), seconds, rate, channels, bits);
  return line;
}

}  // namespace tono
