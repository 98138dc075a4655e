// SPDX-License-Identifier: GPL-3.0-or-later
// SoundFile: a recording opened for reading by libsndfile, read as float frames.
//
// The samples come normalised to full scale +-1.0 whatever the file holds (integer samples of
// 16 bits are x / 32768 exactly). Every failure is returned as libsndfile's own reason, a
// sentence without its final full stop, so that the caller can name the file around it.
#pragma once

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace tono {

class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Opens `path`; false with the reason in `problem` when libsndfile cannot.
  bool Open(const char* path, std::string& problem);

  // Reads up to `frames` frames of interleaved samples into `into` (frames * channels() floats)
  // and returns how many it read: fewer only at the end of the file or on a decoding error,
  // which Problem() then tells.
  int64_t Read(float* into, int64_t frames);
  // Goes back to the first frame by opening the file again: a decoder seeking back does not
  // always give the same samples again (MP3). False with the reason in `problem` when it
  // cannot, or when the file opens with another rate, channel count or length.
  bool Rewind(std::string& problem);
  // The reason of the last failed read, or "" when there was none.
  std::string Problem() const;

  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }
  int64_t frames() const { return frames_; }  // as the file states them; -1: not stated
  int64_t position() const { return position_; }  // frames read since the start
  // Nothing was read since the file was opened: its decoder is where opening left it.
  bool fresh() const { return fresh_; }
  // The sample width that the file's encoding stands for: the bits of integer samples, 32 for
  // float and for what is decoded in floating point (Vorbis, Opus, MPEG), 64 for double.
  int32_t bits() const { return bits_; }

 private:
  // Opens path_ into file_ and the fields; false with the reason in `problem`.
  bool OpenPath(std::string& problem);

  std::string path_;
  sf_private_tag* file_ = nullptr;
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int64_t frames_ = 0;
  int64_t position_ = 0;
  bool fresh_ = false;
  int32_t bits_ = 0;
};

}  // namespace tono
