// SPDX-License-Identifier: GPL-3.0-or-later
// SoundDecoder: a recording opened for reading by one of the decoding libraries, read from its
// first frame on as interleaved float frames at full scale +-1.0.
//
// Every failure is returned as a reason, a sentence without its final full stop, so that the
// caller can name the file around it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tono {

class SoundDecoder {
 public:
  SoundDecoder() = default;
  virtual ~SoundDecoder() = default;
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Reads up to `frames` frames of interleaved samples into `into` (frames * channels() floats)
  // and returns how many it read: fewer only at the end of the sound or on a decoding error,
  // which Problem() then tells.
  virtual int64_t Read(float* into, int64_t frames) = 0;
  // Goes back to the first frame by opening the file again: a decoder seeking back does not
  // always give the same samples again (MP3). False with the reason in `problem` when it
  // cannot, or when the file opens with another rate, channel count or length.
  bool Rewind(std::string& problem);
  // The reason of the last failed read, or "" when there was none.
  virtual std::string Problem() const = 0;

  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }
  int64_t frames() const { return frames_; }  // as the file states them; -1: not stated
  // The stated length is an estimate (lossy streams: MP3, Vorbis, Opus, AAC, ...): the sound
  // may end a little before or after it.
  bool lengthEstimated() const { return lengthEstimated_; }
  int64_t position() const { return position_; }  // frames read since the start
  // Nothing was read since the file was opened: its decoder is where opening left it.
  bool fresh() const { return fresh_; }
  // The sample width that the file's encoding stands for: the bits of integer samples, 32 for
  // float and for what is decoded in floating point (Vorbis, Opus, MPEG, AAC), 64 for double.
  int32_t bits() const { return bits_; }

 protected:
  // Closes the file and opens it again, setting the fields anew; false with the reason.
  virtual bool Reopen(std::string& problem) = 0;

  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int64_t frames_ = 0;
  bool lengthEstimated_ = false;
  int64_t position_ = 0;
  bool fresh_ = false;
  int32_t bits_ = 0;
};

// Opens `path` with a decoder; nullptr with the reason in `problem` when it cannot.
using SoundDecoderOpener = std::unique_ptr<SoundDecoder> (*)(const char* path,
                                                             std::string& problem);

}  // namespace tono
