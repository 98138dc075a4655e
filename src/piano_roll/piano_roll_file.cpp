// SPDX-License-Identifier: GPL-3.0-or-later
#include "piano_roll/piano_roll_file.h"

#include <utility>

#include "piano_roll/piano_roll.h"
#include "piano_roll/picture_file.h"
#include "piano_roll/roll_layout.h"

namespace tono::roll {

PianoRollFile::PianoRollFile(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {}

// The widest picture has fewer columns of time than this: more frames would not show.
int32_t PianoRollFile::MaxLevelFrames() const {
  return kMaxWidth;
}

void PianoRollFile::TakeResults(const JobResults& results) {
  WritePicture(results, RollTitle(name_, results), path_, results.outputs);
}

}  // namespace tono::roll
