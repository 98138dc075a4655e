// The GS spectrum file: a 53-byte header and a 348-byte record per frame (start sample,
// samples per tick, peak note, 84 magnitudes), little-endian.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"

namespace tono {

// Writes `spectrum` to `path`; a target that cannot be written ends the job with
// "Can't write GS file <path>." and leaves any existing file as it was.
void WriteGsFile(Spectrum& spectrum, const char* path);
// Reads `path` into `spectrum`: 0 read, 1 cannot be opened or damaged, 2 version not "1.60".
int32_t ReadGsFile(Spectrum& spectrum, const char* path);

}  // namespace tono
