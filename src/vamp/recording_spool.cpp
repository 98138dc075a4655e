#include "vamp/recording_spool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tono::vamp {
namespace {

constexpr int32_t kHeaderBytes = 44;    // RIFF, fmt and data chunk headers
constexpr int32_t kBytesPerSample = 2;  // 16-bit PCM
constexpr float kFullScale = 32768.0f;  // a 16-bit sample's value over the host's 1.0
constexpr uint32_t kLargestData = 0xFFFFFFFFu - kHeaderBytes;  // what the RIFF size can count

int16_t ToSample(float value) {
  // Times a power of two: exact, so a sample that came from 16 bits gives back its integer.
  const float scaled = std::nearbyint(value * kFullScale);
  if (std::isnan(scaled)) return 0;
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

RecordingSpool::RecordingSpool(int32_t sampleRate, int32_t channels)
    : sampleRate_(sampleRate), channels_(channels) {
  file_ = std::tmpfile();
  if (file_ == nullptr) {
    failure_ = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return;
  }
  // Room for the header, written when the length is known.
  const uint8_t header[kHeaderBytes] = {};
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    failure_ = "cannot write the temporary file";
  }
}

RecordingSpool::~RecordingSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RecordingSpool::Accepts(float sampleRate, int64_t channels) {
  return (sampleRate == 11025.0f || sampleRate == 22050.0f || sampleRate == 44100.0f) &&
         (channels == 1 || channels == 2);
}

void RecordingSpool::Push(const float* const* channels, int64_t frames) {
  block_.clear();
  for (int64_t f = 0; f < frames; ++f) {
    bool silent = true;
    for (int32_t c = 0; c < channels_; ++c) silent = silent && channels[c][f] == 0.0f;
    if (silent) {
      ++heldSilence_;
      continue;
    }
    if (heldSilence_ != 0) {
      WriteFrames(block_.data(), static_cast<int64_t>(block_.size()) / channels_);
      block_.clear();
      WriteSilence(heldSilence_);
      heldSilence_ = 0;
    }
    for (int32_t c = 0; c < channels_; ++c) block_.push_back(ToSample(channels[c][f]));
  }
  WriteFrames(block_.data(), static_cast<int64_t>(block_.size()) / channels_);
}

void RecordingSpool::WriteSilence(int64_t frames) {
  const std::vector<int16_t> zeros(static_cast<std::size_t>(std::min<int64_t>(frames, 4096)) *
                                   channels_);
  for (int64_t left = frames; left > 0;) {
    const int64_t now = std::min<int64_t>(left, 4096);
    WriteFrames(zeros.data(), now);
    left -= now;
  }
}

void RecordingSpool::WriteFrames(const int16_t* samples, int64_t frames) {
  if (frames == 0 || !failure_.empty()) return;
  const int64_t bytesPerFrame = int64_t{kBytesPerSample} * channels_;
  if ((written_ + frames) * bytesPerFrame > kLargestData) {
    failure_ = "the recording is longer than a WAV file can hold";
    return;
  }
  // The WAV byte order is little-endian, as the samples are held here.
  const auto count = static_cast<std::size_t>(frames * channels_);
  if (std::fwrite(samples, sizeof(int16_t), count, file_) != count) {
    failure_ = "cannot write the temporary file";
    return;
  }
  written_ += frames;
}

std::string RecordingSpool::Finish(int64_t padding) {
  WriteSilence(std::max<int64_t>(heldSilence_ - padding, 0));
  heldSilence_ = 0;
  if (!failure_.empty()) return "";
  const auto dataBytes = static_cast<uint32_t>(written_ * kBytesPerSample * channels_);
  uint8_t header[kHeaderBytes];
  std::memcpy(header, "RIFF", 4);
  PutLe(header + 4, dataBytes + kHeaderBytes - 8, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);  // fmt chunk size
  PutLe(header + 20, 1, 2);   // PCM
  PutLe(header + 22, static_cast<uint32_t>(channels_), 2);
  PutLe(header + 24, static_cast<uint32_t>(sampleRate_), 4);
  PutLe(header + 28, static_cast<uint32_t>(sampleRate_ * kBytesPerSample * channels_), 4);
  PutLe(header + 32, static_cast<uint32_t>(kBytesPerSample * channels_), 2);  // block align
  PutLe(header + 34, 8 * kBytesPerSample, 2);                                 // bits
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, dataBytes, 4);
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header, 1, sizeof header, file_) != sizeof header || std::fflush(file_) != 0) {
    failure_ = "cannot write the temporary file";
    return "";
  }
  // The file has no name; the reader opens it again through this process's descriptor.
  return "/proc/self/fd/" + std::to_string(fileno(file_));
}

}  // namespace tono::vamp
