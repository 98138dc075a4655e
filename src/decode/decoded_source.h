// SPDX-License-Identifier: GPL-3.0-or-later
// DecodedSource: the analysis stream of any recording that libsndfile reads (WAV of every
// encoding, RF64, AIFF, FLAC, Ogg Vorbis and Opus, MP3, ...), for the files that the classic
// reader refuses.
//
// A pass decodes the file from its first frame in blocks, in order, on a thread of its own that
// runs ahead of the ticks its readers ask for, and turns each block into analysis samples with an
// AnalysisStream: only the samples that readers may still ask for (the pass's spread) and those
// decoded ahead stay in memory, whatever the length of the recording. Readers on several threads
// copy their ticks from there, or wait until the decoder has them; a tick asked for after its
// samples were let go is decoded again from the start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/analysis_source.h"
#include "decode/sound_file.h"

namespace tono {

class DecodedSource : public AnalysisSource {
 public:
  // Opens `path`. Ends the job with "Can't read sound file <path>: <reason>." when libsndfile
  // cannot open it, its rate lies outside 8000 .. 384000 Hz, its length is not known, or its
  // analysis stream would be longer than 32-bit positions count.
  explicit DecodedSource(const char* path);

  int32_t AnalysisSamples() const override { return analysisSamples_; }
  std::unique_ptr<TickPass> BeginPass(int32_t samplesPerTick, int32_t ticks,
                                      int32_t spreadTicks) override;
  std::string InformationLine() const override;

  // Ends the job with "Can't read sound file <path>: <reason>.".
  [[noreturn]] void Fail(const std::string& reason) const;

  SoundFile& file() { return file_; }

 private:
  std::string name_;
  SoundFile file_;
  int32_t analysisSamples_ = 0;
};

// The RecordingDecoder that front ends hand to their jobs: a DecodedSource of `path`.
std::unique_ptr<AnalysisSource> OpenDecodedSource(const char* path);

}  // namespace tono
