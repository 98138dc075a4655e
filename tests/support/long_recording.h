// SPDX-License-Identifier: GPL-3.0-or-later
// Long recordings without the memory they would take: written a second at a time.
#pragma once

#include <cstdint>
#include <string>

#include "wav_writer.h"

namespace tono::testing {

// `seconds` of a slow tune of tones (one each second, cycling through a few notes) in `layout`,
// streamed to `path` a second at a time, so that hours of sound need no memory.
void WriteLongRecording(const std::string& path, const WavLayout& layout, int64_t seconds);

// `seconds` of silence (all sample bytes 0) in `layout`, as a sparse file: hours of sound that
// take no disk space and no time to write.
void WriteSparseRecording(const std::string& path, const WavLayout& layout, int64_t seconds);

}  // namespace tono::testing
