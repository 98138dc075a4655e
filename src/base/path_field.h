// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed path fields of a job (JobParams): at most kPathCapacity - 1 bytes and a zero.
#pragma once

#include <cstring>
#include <string_view>

#include "base/job_settings.h"

namespace tono {

// Copies `path` into `field` with its zero. A path longer than the field holds is cut to fit;
// callers refuse such paths first, so the cut only keeps the field bounded.
inline void CopyPath(char (&field)[kPathCapacity], std::string_view path) {
  const std::size_t n = path.size() < kPathCapacity - 1 ? path.size() : kPathCapacity - 1;
  std::memcpy(field, path.data(), n);
  field[n] = '\0';
}

}  // namespace tono
