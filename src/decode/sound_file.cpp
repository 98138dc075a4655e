// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/sound_file.h"

#include <sndfile.h>

#include <filesystem>
#include <mutex>

namespace tono {
namespace {

// libsndfile's sentence without its full stop.
std::string Reason(const char* text) {
  std::string reason = text != nullptr ? text : "";
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason.empty() ? "unknown error" : reason;
}

int32_t BitsOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_DPCM_8:
      return 8;
    case SF_FORMAT_DWVW_12:
      return 12;
    case SF_FORMAT_ALAC_20:
      return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    default:  // 16-bit PCM and the codecs that decode to 16 bits (ADPCM, GSM, ...)
      return 16;
  }
}

}  // namespace

SoundFile::~SoundFile() {
  if (file_ != nullptr) sf_close(file_);
}

bool SoundFile::Open(const char* path, std::string& problem) {
  // A folder opens for reading on Linux and fails only at its first read.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    problem = "it is a folder";
    return false;
  }
  path_ = path;
  return OpenPath(problem);
}

bool SoundFile::OpenPath(std::string& problem) {
  SF_INFO info{};
  {
    // A failed open leaves its reason in one place for the whole process: jobs that open files
    // at once take turns, so that each reads its own.
    static std::mutex opening;
    std::lock_guard<std::mutex> lock(opening);
    file_ = sf_open(path_.c_str(), SFM_READ, &info);
    if (file_ == nullptr) {
      problem = Reason(sf_strerror(nullptr));
      return false;
    }
  }
  sampleRate_ = info.samplerate;
  channels_ = info.channels;
  frames_ = info.frames == SF_COUNT_MAX ? -1 : info.frames;
  bits_ = BitsOf(info.format);
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  mpeg_ = subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
          subtype == SF_FORMAT_MPEG_LAYER_III;
  lengthEstimated_ = mpeg_ || subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS;
  position_ = 0;
  fresh_ = true;
  return true;
}

int64_t SoundFile::Read(float* into, int64_t frames) {
  fresh_ = false;
  const sf_count_t got = sf_readf_float(file_, into, frames);
  position_ += got;
  return got;
}

bool SoundFile::Reopen(std::string& problem) {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  return OpenPath(problem);
}

std::string SoundFile::Problem() const {
  return sf_error(file_) == SF_ERR_NO_ERROR ? std::string() : Reason(sf_strerror(file_));
}

}  // namespace tono
