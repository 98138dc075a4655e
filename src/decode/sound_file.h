// SPDX-License-Identifier: GPL-3.0-or-later
// SoundFile: a recording opened for reading by libsndfile, read as float frames.
//
// The samples come normalised to full scale +-1.0 whatever the file holds (integer samples of
// 16 bits are x / 32768 exactly). Every failure is returned as libsndfile's own reason.
#pragma once

#include <cstdint>
#include <string>

#include "decode/sound_decoder.h"

struct sf_private_tag;

namespace tono {

class SoundFile : public SoundDecoder {
 public:
  SoundFile() = default;
  ~SoundFile() override;

  // Opens `path`; false with the reason in `problem` when libsndfile cannot.
  bool Open(const char* path, std::string& problem);

  int64_t Read(float* into, int64_t frames) override;
  std::string Problem() const override;

  // The sound is MPEG audio (MP2, MP3).
  bool mpeg() const { return mpeg_; }

 private:
  bool Reopen(std::string& problem) override;
  // Opens path_ into file_ and the fields; false with the reason in `problem`.
  bool OpenPath(std::string& problem);

  std::string path_;
  sf_private_tag* file_ = nullptr;
  bool mpeg_ = false;
};

}  // namespace tono
