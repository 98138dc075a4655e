// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed path fields of the desktop program: at most kPathCharacters characters (of UTF-8),
// kPathCapacity - 1 bytes, and a zero; and of a job (JobParams): any path the system takes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/job_settings.h"

namespace tono {

// The characters of `path` read as UTF-8; a byte that does not start a whole character counts
// as one of its own, so no byte goes uncounted and a character never counts more than 4 bytes.
inline std::size_t PathCharacters(std::string_view path) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < path.size()) {
    const auto lead = static_cast<unsigned char>(path[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    bool whole = i + length <= path.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(path[i + k]) & 0xC0) == 0x80;
    }
    i += whole ? length : 1;
    ++characters;
  }
  return characters;
}

// Whether `path` fits a path field: at most kPathCharacters characters.
inline bool FitsPathField(std::string_view path) {
  return PathCharacters(path) <= static_cast<std::size_t>(kPathCharacters);
}

// Copies `path` into `field` with its zero. A path longer than the field holds is cut to fit;
// callers refuse such paths first, so the cut only keeps the field bounded.
template <std::size_t kCapacity>
inline void CopyPath(char (&field)[kCapacity], std::string_view path) {
  const std::size_t n = path.size() < kCapacity - 1 ? path.size() : kCapacity - 1;
  std::memcpy(field, path.data(), n);
  field[n] = '\0';
}

}  // namespace tono
