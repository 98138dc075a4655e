// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a piano roll to a PNG or SVG file through a temporary file, so that a failed run
// leaves no half-written picture and an existing one as it was.
#pragma once

#include <string>

#include "base/output_file.h"
#include "job/job_results.h"

namespace tono::roll {

enum class PictureFormat { kPng, kSvg, kUnknown };

// By the name's extension, in any case: .png or .svg.
PictureFormat PictureFormatOf(const std::string& path);

// Draws `results` with `title` and writes the picture in the format of `path`'s extension.
// A target that cannot be written ends the job with "Can't write picture <path>: <reason>.", a drawing
// that cairo refuses with "Can't draw picture <path>: <cairo's reason>.".
void WritePicture(const JobResults& results, const std::string& title, const std::string& path,
                  StagedOutputs* staging = nullptr);

}  // namespace tono::roll
