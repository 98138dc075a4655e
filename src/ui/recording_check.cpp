// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/recording_check.h"

#include <cstdio>
#include <filesystem>

#include "analysis/frame_store.h"
#include "audio/wav_source.h"
#include "base/job_abort.h"
#include "base/job_settings.h"

namespace tono::ui {

// Tells the main dialog, before it starts a job, whether the recording's header is acceptable and
// whether the frames go to disk. CheckRecording parses the header without converting anything, and
// its sample count goes with the tick length into WantsDiskStore. For a file of another kind the
// count is 0, and the dialog shows OtherFileMessage instead of starting the job.
RecordingCheck CheckRecording(const std::string& path) {
  RecordingCheck check;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return check;
  WavSource source;
  source.file = std::fopen(path.c_str(), "rb");
  if (source.file == nullptr) return check;
  source.name = path;
  try {
    const bool accepted = source.WavParseHeader() == WavHeaderResult::kAccepted &&
                          WavSource::RateConverted(source.sampleRate);
    check.kind = accepted ? RecordingCheck::Kind::kReadable : RecordingCheck::Kind::kOtherFile;
    check.analysisSamples = accepted ? source.analysisCount : 0;
  } catch (const JobAbort&) {
    // A read error inside the header: the job meets it again and says so.
    check.kind = RecordingCheck::Kind::kCannotOpen;
  }
  return check;
}

std::string OtherFileMessage(const std::string& path) {
  return path +
         "\nis not a recording that this program reads: it reads PCM WAV files at 11025, 22050 "
         "or 44100 Hz.\ntonoscribe-cli converts this file too (MP3, FLAC, Ogg, other rates, "
         "float samples): tonoscribe-cli FILE writes FILE's MIDI file.";
}

bool WantsDiskStore(int32_t analysisSamples, int32_t tickMs) {
  const int32_t samplesPerTick = SamplesPerTick(tickMs);
  // A tick of no samples would make the division below divide by zero.
  if (samplesPerTick <= 0) return false;
  // The store holds a spare record after the frames.
  const int64_t records = int64_t{analysisSamples} / samplesPerTick + 1;
  // Counted in 64 bits, since records times bytes can exceed 32; a store of exactly the limit
  // stays in memory.
  return records * FrameStore::kRecordBytes > kMemoryStoreLimit;
}

}  // namespace tono::ui
