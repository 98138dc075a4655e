// SPDX-License-Identifier: GPL-3.0-or-later
// The GS spectrum file: a 53-byte header and a 348-byte record per frame (start sample,
// samples per tick, peak note, 84 magnitudes), little-endian.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"
#include "base/output_file.h"

namespace tono {

// Writes `spectrum` to `path`; a target that cannot be written ends the job with
// "Can't write GS file <path>: <reason>." and leaves any existing file as it was.
void WriteGsFile(Spectrum& spectrum, const char* path, StagedOutputs* staging = nullptr);
enum class GsReadResult : int32_t {
  kRead = 0,
  kNotRead = 1,       // cannot be opened, or damaged; the spectrum is left as it was
  kWrongVersion = 2,  // the version is not "1.60"
};

// Reads `path` into `spectrum`.
GsReadResult ReadGsFile(Spectrum& spectrum, const char* path);

}  // namespace tono
