// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop program makes of a chosen recording before a job starts: whether its own
// reader takes it, and how long it is.
#pragma once

#include <cstdint>
#include <string>

namespace tono::ui {

struct RecordingCheck {
  enum class Kind {
    kReadable,    // a PCM WAV file at 11025, 22050 or 44100 Hz
    kOtherFile,   // opens, but is not such a file (MP3, FLAC, float or 48 kHz WAV, ...)
    kCannotOpen,  // missing or unreadable: the job says so itself
  };
  Kind kind = Kind::kCannotOpen;
  int32_t analysisSamples = 0;  // at 22050 per second, for a readable file
};

// Reads and tests the file's header only.
RecordingCheck CheckRecording(const std::string& path);

// The message for a file of Kind::kOtherFile: it names the file, what the desktop program reads
// and the program that converts the rest.
std::string OtherFileMessage(const std::string& path);

// Whether a job over `analysisSamples` at `tickMs` keeps its frames on disk: when they would
// take more than kMemoryStoreLimit bytes of memory. The frames, and so the files, are the same.
inline constexpr int64_t kMemoryStoreLimit = int64_t{1} << 30;
bool WantsDiskStore(int32_t analysisSamples, int32_t tickMs);

}  // namespace tono::ui
