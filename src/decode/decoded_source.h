// SPDX-License-Identifier: GPL-3.0-or-later
// DecodedSource: the analysis stream of any recording that libsndfile or FFmpeg reads (WAV of
// every encoding, RF64, AIFF, FLAC, Ogg Vorbis and Opus, MP3, M4A, the sound of videos, ...;
// decode/sound_decoder_choice.h), for the files that the classic reader refuses.
//
// A lossless file is as long as it states, and one that ends sooner is damaged. The stated
// length of a lossy stream is an estimate: such a file is decoded once when it opens, and its
// length is where that decoding ended, so that every pass reads the same samples.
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
#include "decode/sound_decoder.h"
#include "decode/sound_decoder_choice.h"

namespace tono {

class DecodedSource : public AnalysisSource {
 public:
  // Opens `path`. Ends the job with "Can't read sound file <path>: <reason>." when no decoder
  // opens it, its rate lies outside 8000 .. 384000 Hz, a lossy stream cannot be decoded to its
  // end or holds no frames, or its analysis stream would be longer than 32-bit positions count.
  // A WAV file cut inside its header, which the decoder reads as empty, ends the job with the
  // classic reader's "WAV file was not read correctly.".
  // `open` chooses the decoder: OpenSoundDecoder() for every kind of file.
  explicit DecodedSource(const char* path, SoundDecoderOpener open = OpenSoundDecoder);

  int32_t AnalysisSamples() const override { return analysisSamples_; }
  std::unique_ptr<TickPass> BeginPass(int32_t samplesPerTick, int32_t ticks,
                                      int32_t spreadTicks) override;
  std::string InformationLine() const override;

  // Ends the job with "Can't read sound file <path>: <reason>.".
  [[noreturn]] void Fail(const std::string& reason) const;

  SoundDecoder& file() { return *file_; }
  // The frames of the sound: as stated, or as decoded when the stated length is an estimate.
  int64_t frames() const { return frames_; }

 private:
  // Decodes the whole stream once: the frames it holds.
  int64_t CountFrames();

  std::string name_;
  std::unique_ptr<SoundDecoder> file_;
  int64_t frames_ = 0;
  int32_t analysisSamples_ = 0;
};

// The RecordingDecoder that front ends hand to their jobs: a DecodedSource of `path`.
std::unique_ptr<AnalysisSource> OpenDecodedSource(const char* path);

}  // namespace tono
