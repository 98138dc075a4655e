// SPDX-License-Identifier: GPL-3.0-or-later
// What the WAV reader targets share: a plain decoder of the analysis stream read straight from
// the bytes of the file, and the check of a fetched span against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/wav_source.h"

namespace tono::fuzz {

// The analysis stream at position p, frame by frame from the file's bytes, by the rules the
// reader documents: mixed to mono, 8-bit widened, 44100 Hz halved, 11025 Hz doubled by
// midpoints, wider samples cut to their top 16 bits.
class StreamDecoder {
 public:
  // `file` holds the whole file that `wav` opened.
  StreamDecoder(const WavSource& wav, const uint8_t* file) : wav_(wav), file_(file) {}
  int32_t Sample(int64_t p) const;

 private:
  int64_t Offset(int64_t frame, int channel) const;
  int32_t Byte(int64_t frame, int channel) const { return file_[Offset(frame, channel)]; }
  int32_t Wide(int64_t frame, int channel) const;
  int32_t Mono(int64_t frame) const;

  const WavSource& wav_;
  const uint8_t* file_;
};

// Whether the reader gives a stream at this rate (others are refused by the pipeline).
bool FetchableRate(const WavSource& wav);

// The header fields of an opened file must be consistent with the file.
void CheckOpenedHeader(const WavSource& wav);

// Fetches `count` samples from `start` (even at 11025 Hz) and checks them against the decoder:
// in the stream's range, and 0 outside 0..analysisCount-1. A span of more than 8192 samples is
// checked in full at both ends and at every 61st sample between: a window or piece read from the
// wrong place shows in every sample it holds.
void CheckSpan(WavSource& wav, const StreamDecoder& decoder, int32_t start, int32_t count);

}  // namespace tono::fuzz
