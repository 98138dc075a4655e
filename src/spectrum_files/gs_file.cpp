// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_files/gs_file.h"

#include <cstring>
#include <memory>

#include "base/byte_buffer.h"
#include "base/byte_order.h"
#include "base/job_settings.h"
#include "base/output_file.h"

namespace tono {
namespace {

constexpr char kHeaderText[] = "Kavrelintoquasmerdulvane GS file version ";
constexpr int32_t kHeaderTextBytes = 41;
static_assert(sizeof kHeaderText - 1 == kHeaderTextBytes);
constexpr char kVersion[] = "1.60";
constexpr int32_t kVersionBytes = 4;
constexpr int32_t kVersionEnd = kHeaderTextBytes + kVersionBytes;  // 45
constexpr int32_t kHeaderBytes = kVersionEnd + 8;                  // frame count, samples per tick

// A record: start sample, samples per tick, peak note, then the magnitudes.
constexpr int32_t kRecordBytes = 4 * (3 + kNoteCount);  // 348
constexpr int32_t kRecordsPerWrite = 50;
// Room for one record more than a write takes, so the buffer never grows.
constexpr int32_t kWriteBufferBytes = kRecordBytes * (kRecordsPerWrite + 1);  // 17748
constexpr int32_t kFirstBufferBytes = 2048;

// Counts whose records could not all be held in 31 bits of bytes.
constexpr int64_t kMaxFrames = (int64_t{1} << 31) / FrameStore::kRecordBytes;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

bool ReadExactly(std::FILE* file, uint8_t* into, std::size_t n) {
  return std::fread(into, 1, n, file) == n;
}

// The record at `record` as a frame; the correlation sums are not stored and read as 0.
SpectrumFrame FrameOf(const uint8_t* record) {
  SpectrumFrame frame{};
  frame.startSample = LoadI32LE(record);
  frame.samplesPerTick = LoadI32LE(record + 4);
  frame.peakNote = LoadI32LE(record + 8);
  for (int i = 0; i < kNoteCount; ++i) frame.magnitude[i] = LoadI32LE(record + 12 + 4 * i);
  return frame;
}

bool UsableSamplesPerTick(int32_t samplesPerTick) {
  return samplesPerTick >= 1 && samplesPerTick <= kMaxSamplesPerTick;
}

// Whether every one of `count` records from the current position could have been written by
// the program: a usable tick, a peak note that exists, and magnitudes that are strengths (none
// negative).
bool RecordsValid(std::FILE* file, int32_t count) {
  uint8_t record[kRecordBytes];
  for (int32_t f = 0; f < count; ++f) {
    if (!ReadExactly(file, record, sizeof record)) return false;
    const SpectrumFrame frame = FrameOf(record);
    if (!UsableSamplesPerTick(frame.samplesPerTick)) return false;
    if (frame.peakNote < 0 || frame.peakNote >= kNoteCount) return false;
    for (int32_t m : frame.magnitude) {
      if (m < 0) return false;
    }
  }
  return true;
}

}  // namespace

void WriteGsFile(Spectrum& spectrum, const char* path, StagedOutputs* staging) {
  // Without a store there are no records to promise.
  const int32_t frames = spectrum.store != nullptr ? spectrum.frameCount : 0;
  OutputFile out(path, "GS file", staging);
  uint8_t header[kHeaderBytes];
  std::memcpy(header, kHeaderText, kHeaderTextBytes);
  std::memcpy(header + kHeaderTextBytes, kVersion, kVersionBytes);
  StoreI32LE(header + kVersionEnd, frames);
  StoreI32LE(header + kVersionEnd + 4, spectrum.samplesPerTick);
  out.Write(header, sizeof header);

  ByteBuffer buffer(kFirstBufferBytes);
  buffer.ResetTo(kWriteBufferBytes);
  if (frames > 0) spectrum.store->Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    FrameStore& store = *spectrum.store;
    const SpectrumFrame& frame = store.Current();
    AppendI32LE(buffer, frame.startSample);
    AppendI32LE(buffer, frame.samplesPerTick);
    AppendI32LE(buffer, frame.peakNote);
    for (int i = 0; i < kNoteCount; ++i) AppendI32LE(buffer, frame.magnitude[i]);
    store.Advance();
    if ((f + 1) % kRecordsPerWrite == 0) {
      out.Write(buffer.bytes(), static_cast<std::size_t>(buffer.size()));
      buffer.Clear();
    }
  }
  out.Write(buffer.bytes(), static_cast<std::size_t>(buffer.size()));
  out.Commit();
}

GsReadResult ReadGsFile(Spectrum& spectrum, const char* path) {
  InputFile file(std::fopen(path, "rb"));
  if (file == nullptr) return GsReadResult::kNotRead;
  uint8_t header[kHeaderBytes];
  // The header text may say anything; only the version counts.
  if (!ReadExactly(file.get(), header, kVersionEnd)) return GsReadResult::kNotRead;
  if (std::memcmp(header + kHeaderTextBytes, kVersion, kVersionBytes) != 0) return GsReadResult::kWrongVersion;
  if (!ReadExactly(file.get(), header + kVersionEnd, kHeaderBytes - kVersionEnd)) return GsReadResult::kNotRead;
  const int32_t frames = LoadI32LE(header + kVersionEnd);
  const int32_t samplesPerTick = LoadI32LE(header + kVersionEnd + 4);
  if (frames < 0 || frames > kMaxFrames) return GsReadResult::kNotRead;
  if (!UsableSamplesPerTick(samplesPerTick)) return GsReadResult::kNotRead;

  // A file too short for its frame count is damaged; one that is longer is read as far as the
  // count needs.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return GsReadResult::kNotRead;
  const long length = std::ftell(file.get());
  if (length < kHeaderBytes + int64_t{kRecordBytes} * frames) return GsReadResult::kNotRead;
  // Every record is checked before the spectrum changes, so a refused file leaves it as it was.
  if (std::fseek(file.get(), kHeaderBytes, SEEK_SET) != 0) return GsReadResult::kNotRead;
  if (!RecordsValid(file.get(), frames)) return GsReadResult::kNotRead;
  if (std::fseek(file.get(), kHeaderBytes, SEEK_SET) != 0) return GsReadResult::kNotRead;

  spectrum.samplesPerTick = samplesPerTick;
  spectrum.ReplaceStore(frames);
  FrameStore& store = *spectrum.store;
  uint8_t record[kRecordBytes];
  for (int32_t f = 0; f < frames; ++f) {
    if (!ReadExactly(file.get(), record, sizeof record)) {
      // The file changed since it was checked: keep no part of it.
      spectrum.ReleaseStore();
      spectrum.frameCount = 0;
      return GsReadResult::kNotRead;
    }
    store.EnsureCursor();
    store.Current() = FrameOf(record);
    ++store.cursor;
  }
  return GsReadResult::kRead;
}

}  // namespace tono
