// SPDX-License-Identifier: GPL-3.0-or-later
#include "vamp/recording_spool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "audio/wav_source.h"
#include "base/job_settings.h"
#include "base/temporary_file.h"

namespace tono::vamp {
namespace {

// Also the offset at which the samples begin: Open() reserves these bytes, Complete() overwrites
// them, and SwitchToStream() seeks past them to read the samples back.
constexpr int32_t kHeaderBytes = 44;    // RIFF, fmt and data chunk headers
constexpr int32_t kBytesPerSample = 2;  // 16-bit PCM
constexpr float kFullScale = 32768.0f;  // a 16-bit sample's value over the host's 1.0
constexpr int64_t kSilenceRun = 4096;   // frames of silence passed on at a time

// The rates of the classic reader, whose own list decides; within int32_t before the cast.
bool ClassicRate(float rate) {
  // The bounds come first, so a NaN or a huge rate fails before the cast to int32_t.
  return rate >= 1.0f && rate <= 1e6f && rate == std::floor(rate) &&
         WavSource::RateConverted(static_cast<int32_t>(rate));
}

// What the classic reader reads as it is: 1 or 2 channels at one of its rates.
bool ClassicInput(float rate, int32_t channels) {
  return ClassicRate(rate) && (channels == 1 || channels == 2);
}

// The 16-bit value that `value` is, if it is one. Times a power of two is exact, so a sample
// that came from 16 bits gives back its integer.
bool SixteenBit(float value, int16_t& sample) {
  const float scaled = value * kFullScale;
  // Written as a negated range test so that NaN is refused too. 0.5 gives 16384 and passes; 1.0
  // gives 32768, one more than int16_t holds, and is refused, as is any value with a fraction left
  // after scaling.
  if (!(scaled >= -32768.0f && scaled <= 32767.0f) || scaled != std::trunc(scaled)) return false;
  sample = static_cast<int16_t>(scaled);
  return true;
}

// Lowest byte first: 44100 (0xAC44) in two bytes is written as 44 AC.
void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Leaves `frames` and `largestData` as they are and takes a null `file` for failure, so it must be
// called on a WavFile that has no file and no frames yet.
bool RecordingSpool::WavFile::Open(int32_t newRate, int32_t newChannels, std::string& failure) {
  rate = newRate;
  channels = newChannels;
  std::string problem;
  UnnamedFile made = UnnamedFile::Create(TemporaryFolder(), problem);
  if (made.open()) file = fdopen(made.fd(), "w+b");
  if (file == nullptr) {
    failure = "cannot make a temporary file in " + (problem.empty() ? TemporaryFolder() : problem);
    return false;
  }
  made.Release();  // the stream owns the descriptor now
  // Room for the header, written when the length is known.
  const uint8_t header[kHeaderBytes] = {};
  // These zeros move the stream to byte 44, where the first Write() continues.
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
    failure = "cannot write the temporary file";
    return false;
  }
  return true;
}

bool RecordingSpool::WavFile::Holds(int64_t count) const {
  // With the default limit, stereo takes 4 bytes a frame, so 1073741812 frames fit and one more
  // does not.
  return (frames + count) * kBytesPerSample * channels <= largestData;
}

void RecordingSpool::WavFile::Write(const int16_t* samples, int64_t count, std::string& failure) {
  // An earlier failure is kept, so the first reason is the one reported.
  if (count == 0 || !failure.empty()) return;
  if (!Holds(count)) {
    failure = "the recording is longer than a WAV file can hold";
    return;
  }
  // The WAV byte order is little-endian, as the samples are held here.
  const auto values = static_cast<std::size_t>(count * channels);
  if (std::fwrite(samples, sizeof(int16_t), values, file) != values) {
    failure = "cannot write the temporary file";
    return;
  }
  // Counted after a full write, since Complete() derives the sizes in the header from this number.
  frames += count;
}

bool RecordingSpool::WavFile::Complete(std::string& failure) {
  const auto dataBytes = static_cast<uint32_t>(frames * kBytesPerSample * channels);
  uint8_t header[kHeaderBytes];
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence data plus 36. The default limit on the
  // data keeps this sum within 32 bits.
  PutLe(header + 4, dataBytes + kHeaderBytes - 8, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);  // fmt chunk size
  PutLe(header + 20, 1, 2);   // PCM
  PutLe(header + 22, static_cast<uint32_t>(channels), 2);
  PutLe(header + 24, static_cast<uint32_t>(rate), 4);
  // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
  PutLe(header + 28, static_cast<uint32_t>(rate * kBytesPerSample * channels), 4);
  PutLe(header + 32, static_cast<uint32_t>(kBytesPerSample * channels), 2);  // block align
  PutLe(header + 34, 8 * kBytesPerSample, 2);                                 // bits
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, dataBytes, 4);
  // The flush matters because the reader opens the file through another descriptor and would not
  // see bytes still in this stream's buffer.
  if (std::fseek(file, 0, SEEK_SET) != 0 ||
      std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fflush(file) != 0) {
    failure = "cannot write the temporary file";
    return false;
  }
  return true;
}

RecordingSpool::WavFile::~WavFile() {
  if (file != nullptr) std::fclose(file);
}

RecordingSpool::RecordingSpool(int32_t sampleRate, int32_t channels, int64_t largestData)
    : sampleRate_(sampleRate), channels_(channels) {
  // Set before the file is opened; it stays with spool_ through a later switch, so the same limit
  // then applies to the mono file.
  spool_.largestData = largestData;
  if (ClassicInput(static_cast<float>(sampleRate), channels)) {
    spool_.Open(sampleRate_, channels_, failure_);
    return;
  }
  try {
    // If this throws, stream_ stays null and classic() still says true; failure_ is what tells
    // that the spool is unusable.
    stream_ = std::make_unique<AnalysisStream>(sampleRate_, channels_);
    spool_.Open(kAnalysisRate, 1, failure_);
  } catch (const std::exception& e) {
    failure_ = std::string("cannot resample: ") + e.what();
  }
}

RecordingSpool::~RecordingSpool() = default;

std::string RecordingSpool::Refusal(float sampleRate, int64_t channels) {
  if (channels < 1) return "cannot take a recording without channels";
  const bool wholeRate = sampleRate == std::trunc(sampleRate);
  if (wholeRate &&
      (ClassicRate(sampleRate) || AnalysisStream::RateTaken(static_cast<int64_t>(sampleRate)))) {
    return "";
  }
  char text[160];
  std::snprintf(text, sizeof text,
                "cannot take a recording at %g Hz: the rate must be a whole number of samples "
                "per second from %d to %d",
                static_cast<double>(sampleRate), AnalysisStream::kMinRate,
                AnalysisStream::kMaxRate);
  return text;
}

int64_t RecordingSpool::AnalysisSamples() const {
  // What the job's reader will make of the spooled file: the classic reader's count.
  return classic() ? std::max<int64_t>(WavSource::AnalysisSamplesOf(spool_.frames, sampleRate_), 0)
                   : spool_.frames;
}

void RecordingSpool::Push(const float* const* channels, int64_t frames) {
  if (!failure_.empty()) return;
  for (int64_t f = 0; f < frames; ++f) {
    bool silent = true;
    // Negative zero compares equal to 0.0f, so it counts as silence too.
    for (int32_t c = 0; c < channels_; ++c) silent = silent && channels[c][f] == 0.0f;
    if (silent) {
      ++heldSilence_;
      continue;
    }
    if (heldSilence_ != 0) {
      // The gathered frames came before the held silence and PassSilence() writes directly, so
      // they must go out first to keep the order.
      Flush();
      PassSilence(heldSilence_);
      heldSilence_ = 0;
    }
    // Asked anew for each frame, because handing on the silence above can already have switched to
    // the stream.
    if (classic()) {
      const std::size_t at = integers_.size();
      integers_.resize(at + static_cast<std::size_t>(channels_));
      bool exact = true;
      for (int32_t c = 0; c < channels_ && exact; ++c) {
        exact = SixteenBit(channels[c][f], integers_[at + c]);
      }
      if (exact) continue;
      // Takes back the whole frame, whose first channels may already have been stored as integers;
      // it goes to floats_ below instead.
      integers_.resize(at);
      // SwitchToStream() reads back what is in the file, so the integers gathered in this block
      // must be written first.
      Flush();
      // Flush() may itself have switched when the file was full, and a second switch would read
      // the stream's output back as input.
      if (classic()) SwitchToStream();
      if (!failure_.empty()) return;
    }
    for (int32_t c = 0; c < channels_; ++c) floats_.push_back(channels[c][f]);
  }
  // Emptying the buffers at the end of each block keeps memory bound to the block size, not to the
  // length of the recording.
  Flush();
}

void RecordingSpool::Flush() {
  WriteIntegers(integers_.data(), static_cast<int64_t>(integers_.size()) / channels_);
  integers_.clear();
  // At most one of the two buffers holds frames. While classic this one is empty, and
  // PushToStream() returns before it touches the null stream_.
  PushToStream(floats_.data(), static_cast<int64_t>(floats_.size()) / channels_);
  floats_.clear();
}

void RecordingSpool::PassSilence(int64_t frames) {
  const auto run = static_cast<std::size_t>(kSilenceRun * channels_);
  for (int64_t left = frames; left > 0 && failure_.empty();) {
    const int64_t now = std::min(left, kSilenceRun);
    // Checked for each run, since WriteIntegers() can switch over midway. 10000 frames go out as
    // runs of 4096, 4096 and 1808.
    if (classic()) {
      silentIntegers_.resize(run);
      WriteIntegers(silentIntegers_.data(), now);
    } else {
      silentFloats_.resize(run);
      PushToStream(silentFloats_.data(), now);
    }
    left -= now;
  }
}

void RecordingSpool::WriteIntegers(const int16_t* samples, int64_t frames) {
  if (frames == 0 || !failure_.empty()) return;
  // A full file is no failure here: the spooled part is replayed into the stream, then these
  // frames follow it, widened below.
  if (classic() && !spool_.Holds(frames)) SwitchToStream();
  if (classic()) {
    spool_.Write(samples, frames, failure_);
    return;
  }
  widened_.resize(static_cast<std::size_t>(frames * channels_));
  for (std::size_t i = 0; i < widened_.size(); ++i) {
    // Dividing by a power of two is exact, so the stream gets the very values that the host passed
    // in.
    widened_[i] = static_cast<float>(samples[i]) / kFullScale;
  }
  PushToStream(widened_.data(), frames);
}

void RecordingSpool::PushToStream(const float* interleaved, int64_t frames) {
  if (frames == 0 || !failure_.empty()) return;
  try {
    stream_->PushInterleaved(interleaved, frames, analysis_);
  } catch (const std::exception& e) {
    failure_ = std::string("cannot resample: ") + e.what();
    return;
  }
  // The stream's output is mono, so its size is its frame count. It can be empty, which Write()
  // ignores.
  spool_.Write(analysis_.data(), static_cast<int64_t>(analysis_.size()), failure_);
  analysis_.clear();
}

void RecordingSpool::SwitchToStream() {
  WavFile integers;
  // Leaves spool_ without a file and with zero frames, as Open() needs it; the local WavFile
  // closes the old file on every way out.
  std::swap(integers.file, spool_.file);
  std::swap(integers.frames, spool_.frames);
  integers.channels = channels_;
  try {
    stream_ = std::make_unique<AnalysisStream>(sampleRate_, channels_);
  } catch (const std::exception& e) {
    failure_ = std::string("cannot resample: ") + e.what();
    return;
  }
  if (!spool_.Open(kAnalysisRate, 1, failure_)) return;
  // Besides skipping the header, a seek is required between writing and reading on the same C
  // stream.
  if (std::fseek(integers.file, kHeaderBytes, SEEK_SET) != 0) {
    failure_ = "cannot read the temporary file";
    return;
  }
  std::vector<int16_t> run(static_cast<std::size_t>(kSilenceRun * channels_));
  for (int64_t left = integers.frames; left > 0 && failure_.empty();) {
    const int64_t now = std::min(left, kSilenceRun);
    const auto values = static_cast<std::size_t>(now * channels_);
    if (std::fread(run.data(), sizeof(int16_t), values, integers.file) != values) {
      failure_ = "cannot read the temporary file";
      return;
    }
    widened_.resize(values);
    for (std::size_t i = 0; i < values; ++i) widened_[i] = static_cast<float>(run[i]) / kFullScale;
    PushToStream(widened_.data(), now);
    left -= now;
  }
}

std::string RecordingSpool::Finish(int64_t padding) {
  if (failure_.empty()) {
    Flush();
    // With 5000 silent frames held and a padding of 1024, 3976 are kept; with 300 held, all are
    // dropped.
    PassSilence(std::max<int64_t>(heldSilence_ - padding, 0));
    heldSilence_ = 0;
  }
  // Asked after the silence has been passed on, as that can still switch to the stream or fail.
  // The stream must be finished to give up its last samples.
  if (failure_.empty() && stream_ != nullptr) {
    try {
      stream_->Finish(analysis_);
    } catch (const std::exception& e) {
      failure_ = std::string("cannot resample: ") + e.what();
    }
    spool_.Write(analysis_.data(), static_cast<int64_t>(analysis_.size()), failure_);
    analysis_.clear();
  }
  if (!failure_.empty() || !spool_.Complete(failure_)) return "";
  // The file has no name; the reader opens it again through this process's descriptor.
  return "/proc/self/fd/" + std::to_string(fileno(spool_.file));
}

}  // namespace tono::vamp
