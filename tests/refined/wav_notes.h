// SPDX-License-Identifier: GPL-3.0-or-later
// The refined notes of a WAV file as a job reads it: the classic reader, every level at 1000.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/wav_source.h"
#include "base/job_reporter.h"
#include "refined/recording_notes.h"

namespace tono::testing {

// `flags`, when given, receives the job's progress.
inline std::vector<FoundNote> WavNotes(const std::string& path, SharedFlags* flags = nullptr) {
  WavSource wav;
  EXPECT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  SharedFlags own;
  SilentReporter reporter;
  JobControl control{flags != nullptr ? *flags : own, reporter};
  int32_t levels[kNoteCount];
  for (int32_t& l : levels) l = 1000;
  return refined::RecordingNotes(wav, wav.bytesPerSample == 1 ? 8.0f : 1.0f, levels, control);
}

}  // namespace tono::testing
