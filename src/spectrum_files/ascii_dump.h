// SPDX-License-Identifier: GPL-3.0-or-later
// The ASCII spectrum dump: a header line, then one line per frame: the tick time in tenths of a
// tick and log2(magnitude + 1) - 12 for each note, every value followed by a blank.
#pragma once

#include <cstdio>

#include "analysis/frame_store.h"
#include "base/output_file.h"

namespace tono {

// Writes the dump of `spectrum` to `path` through a temporary file; a target that cannot be
// written ends the job with "Can't write ASCII file <path>: <reason>.".
void WriteAsciiDump(Spectrum& spectrum, const char* path, StagedOutputs* staging = nullptr);
// Writes the line of one frame.
void WriteAsciiLine(const SpectrumFrame& frame, std::FILE* out);

}  // namespace tono
