// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav_source.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "audio/sample_conversion.h"
#include "audio/wav_read_failure.h"
#include "base/byte_order.h"
#include "base/job_abort.h"
#include "base/job_settings.h"

namespace tono {
namespace {

using sample_conversion::ClearOutside;
using sample_conversion::FramesCovered;
using sample_conversion::kDoubleRate;
using sample_conversion::kHalfRate;
using sample_conversion::SamplesFitting;
using sample_conversion::SourceFrame;

constexpr int32_t kHeaderFieldBytes = 36;  // "RIFF" up to and including bits per sample
constexpr int32_t kChunkHeadBytes = 8;     // a chunk's tag and size, read as one field
constexpr uint32_t kPlainFmtSize = 16;     // fmt fields without any extension
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
// The most samples one fetch can deliver: 4 bytes each in a buffer of 32-bit size.
constexpr int32_t kMaxFetchCount = std::numeric_limits<int32_t>::max() / 4;

// File offsets of the tested fields; a field is readable when the file reaches its end.
constexpr int32_t kRiffTagEnd = 4;
constexpr int32_t kWaveFmtEnd = 16;
constexpr int32_t kFormatTagEnd = 22;
constexpr int32_t kChannelsEnd = 24;

// Reads up to `n` bytes; a stream error ends the job, a short file just gives fewer bytes.
std::size_t ReadSome(std::FILE* file, void* into, std::size_t n, const std::string& path) {
  const std::size_t got = std::fread(into, 1, n, file);
  if (got != n && std::ferror(file)) WavReadFailure(path);
  return got;
}

void Seek(std::FILE* file, int64_t offset, int whence, const std::string& path) {
  if (std::fseek(file, static_cast<long>(offset), whence) != 0) WavReadFailure(path);
}

int64_t Tell(std::FILE* file, const std::string& path) {
  const long at = std::ftell(file);
  if (at < 0) WavReadFailure(path);
  return at;
}

}  // namespace

void WavReadFailure(const std::string& path) {
  std::string text = "Can't read WAV file ";
  text.append(path).append(".");
  JobFail(text);
}

WavSource::WavSource() : readBuffer(std::make_unique<ByteBuffer>(kFirstBufferBytes)) {}

WavSource::~WavSource() {
  if (file != nullptr) std::fclose(file);
}

WavOpenResult WavSource::WavOpen(const char* path) {
  if (isOpen || file != nullptr) WavClose();
  // A folder opens for reading on Linux and fails only at its first read: it cannot be opened
  // as a recording.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return WavOpenResult::kCannotOpen;
  file = std::fopen(path, "rb");
  if (file == nullptr) return WavOpenResult::kCannotOpen;
  // Named before the header is read, so that a read error can say which file failed.
  name = path;
  if (WavParseHeader() != WavHeaderResult::kAccepted) {
    std::fclose(file);
    file = nullptr;
    return WavOpenResult::kRefused;
  }

  readBuffer->ResetTo(kFirstBufferBytes);
  windowStart = 0;
  const int64_t dataBytes = int64_t{frameCount} * bytesPerFrame;
  wholeInMemory = dataBytes <= kWholeFileLimit;
  // Bytes from the first data byte on; the header test has left the file there.
  const int64_t bytesLeft = fileBytes - dataOffset;
  int64_t load;
  if (wholeInMemory) {
    windowFrames = frameCount;
    // Only the data chunk: chunks after it are never used and may be of any size.
    load = std::min<int64_t>(header.chunkSize, bytesLeft);
  } else {
    windowFrames = kWholeFileLimit / bytesPerFrame;
    load = std::min<int64_t>(kWholeFileLimit, bytesLeft);
  }
  const auto n = static_cast<int32_t>(load);
  if (ReadSome(file, readBuffer->Refill(n), n, name) != static_cast<std::size_t>(n)) {
    WavReadFailure(name);  // the file became shorter since its length was taken
  }
  if (wholeInMemory) {
    std::fclose(file);
    file = nullptr;
  }
  isOpen = true;
  return WavOpenResult::kOpened;
}

WavHeaderResult WavSource::WavParseHeader() {
  header = WavHeader{};
  uint8_t fields[kHeaderFieldBytes] = {};
  const std::size_t got = ReadSome(file, fields, sizeof fields, name);
  std::memcpy(header.riffTag, fields, 4);
  header.riffSize = LoadU32LE(fields + 4);
  std::memcpy(header.waveFmtTag, fields + 8, 8);
  header.fmtSize = LoadU32LE(fields + 16);
  header.formatTag = LoadI16LE(fields + 20);
  header.channels = LoadI16LE(fields + 22);
  header.sampleRate = static_cast<int32_t>(LoadU32LE(fields + 24));
  header.byteRate = static_cast<int32_t>(LoadU32LE(fields + 28));
  header.blockAlign = LoadI16LE(fields + 32);
  header.bitsPerSample = LoadI16LE(fields + 34);

  // The tag and size that follow the fmt chunk. A fmt chunk too short for its own fields
  // leaves no place where the next chunk could begin.
  auto readChunkHead = [&]() {
    uint8_t head[kChunkHeadBytes];
    if (ReadSome(file, head, sizeof head, name) != sizeof head) return false;
    std::memcpy(header.chunkTag, head, 4);
    header.chunkSize = LoadU32LE(head + 4);
    return true;
  };
  bool chunkRead = false;
  if (got == sizeof fields && header.fmtSize >= kPlainFmtSize) {
    Seek(file, int64_t{header.fmtSize} - kPlainFmtSize, SEEK_CUR, name);
    chunkRead = readChunkHead();
  }

  if (got < kRiffTagEnd || std::memcmp(header.riffTag, "RIFF", 4) != 0) return WavHeaderResult::kNotRiff;
  if (got < kWaveFmtEnd || std::memcmp(header.waveFmtTag, "WAVEfmt ", 8) != 0) return WavHeaderResult::kNotWaveFmt;
  if (got < kFormatTagEnd || header.formatTag != 1) return WavHeaderResult::kNotPcm;
  if (got < kChannelsEnd || (header.channels != 1 && header.channels != 2)) return WavHeaderResult::kBadChannels;
  if (chunkRead && std::memcmp(header.chunkTag, "fact", 4) == 0) {
    Seek(file, header.chunkSize, SEEK_CUR, name);
    std::memset(header.chunkTag, 0, sizeof header.chunkTag);
    header.chunkSize = 0;
    chunkRead = readChunkHead();
  }
  if (!chunkRead || std::memcmp(header.chunkTag, "data", 4) != 0) return WavHeaderResult::kNoDataChunk;

  const int32_t bits = header.bitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return WavHeaderResult::kBadWidthOrLength;
  const int64_t offset = Tell(file, name);
  Seek(file, 0, SEEK_END, name);
  const int64_t length = Tell(file, name);
  Seek(file, offset, SEEK_SET, name);
  if (offset > kMaxPosition) return WavHeaderResult::kBadWidthOrLength;

  const int32_t frameBytes = header.channels * (bits / 8);
  const int64_t dataBytes = std::min<int64_t>(header.chunkSize, length - offset);
  const int64_t frames = dataBytes / frameBytes;
  const int64_t analysis = AnalysisSamplesOf(frames, header.sampleRate);
  if (frames > kMaxPosition || analysis > kMaxPosition) return WavHeaderResult::kBadWidthOrLength;

  channels = header.channels;
  sampleRate = header.sampleRate;
  bytesPerSample = bits / 8;
  bytesPerFrame = frameBytes;
  frameCount = static_cast<int32_t>(frames);
  analysisCount = static_cast<int32_t>(analysis);
  dataOffset = static_cast<int32_t>(offset);
  fileBytes = length;
  return WavHeaderResult::kAccepted;
}

int64_t WavSource::AnalysisSamplesOf(int64_t frames, int32_t rate) {
  if (rate == kAnalysisRate) return frames;
  if (rate == kDoubleRate) return frames / 2;
  if (rate == kHalfRate) return 2 * frames - 2;
  return 0;
}

bool WavSource::RateConverted(int32_t rate) {
  return rate == kAnalysisRate || rate == kHalfRate || rate == kDoubleRate;
}

void WavSource::WavClose() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  readBuffer->ResetTo(kFirstBufferBytes);
  isOpen = false;
  wholeInMemory = true;
}

std::string WavSource::InformationLine() const {
  return tono::InformationLine(name, frameCount, sampleRate, channels, bytesPerSample * 8);
}

void WavSource::WavFetch(ByteBuffer& out, int32_t start, int32_t count) {
  out.Clear();
  if (count <= 0) return;
  if (count > kMaxFetchCount) FailAlloc(std::numeric_limits<int32_t>::max());
  auto* samples = reinterpret_cast<int32_t*>(out.Refill(4 * count));

  // Places before position 0 or from analysisCount on stay 0.
  const auto [lead, first, fetched] = ClearOutside(start, count, analysisCount, samples);
  if (fetched == 0) return;

  // A span longer than a window can hold after a move is converted piece by piece; at 11025 Hz
  // every piece is even, so the next one still begins on a whole frame.
  int64_t piece = fetched;
  if (!wholeInMemory) {
    piece = SamplesFitting(sampleRate, windowFrames - kWindowLead / bytesPerFrame);
  }
  for (int64_t done = 0; done < fetched; done += piece) {
    const int64_t n = std::min(piece, fetched - done);
    const int64_t frame = SourceFrame(sampleRate, first + done);
    if (!wholeInMemory) {
      const int64_t last = frame + FramesCovered(sampleRate, n) - 1;
      if (frame < windowStart || last >= int64_t{windowStart} + windowFrames) MoveWindow(frame);
    }
    const uint8_t* frames = readBuffer->bytes() + (frame - windowStart) * bytesPerFrame;
    sample_conversion::ConvertFrames(frames, bytesPerSample, channels, sampleRate,
                                     static_cast<int32_t>(n), samples + lead + done);
  }
}

void WavSource::MoveWindow(int64_t firstFrame) {
  // The window opens 64 KiB of data before the frame asked for, so a step back stays inside.
  windowStart =
      static_cast<int32_t>(std::max<int64_t>(firstFrame - kWindowLead / bytesPerFrame, 0));
  const int64_t at = dataOffset + int64_t{windowStart} * bytesPerFrame;
  Seek(file, at, SEEK_SET, name);
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(fileBytes - at, 0, kWholeFileLimit));
  // Fewer bytes than the file held when opened: it shrank, and the window would hold stale data.
  if (ReadSome(file, readBuffer->Refill(n), n, name) != static_cast<std::size_t>(n))
    WavReadFailure(name);
}

}  // namespace tono
