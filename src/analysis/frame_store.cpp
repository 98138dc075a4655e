// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/frame_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

#include "base/byte_buffer.h"
#include "base/job_abort.h"
#include "base/temporary_file.h"

namespace tono {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::uintptr_t SmallPage() {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The whole large pages within `bytes` bytes at `start`: first and end addresses.
struct PageRun {
  std::uintptr_t first;
  std::uintptr_t end;
};
PageRun LargePagesWithin(const void* start, std::size_t bytes) {
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  return {(from + kLargePage - 1) & ~(kLargePage - 1), (from + bytes) & ~(kLargePage - 1)};
}

// A memory store of many frames asks the system for large pages where it offers them (Linux):
// the first write to each 2 MiB then takes one fault instead of 512, and giving the store back
// takes a fraction of the time. Elsewhere, if refused, and for pages that calloc() has written
// already, the store keeps small pages.
void AskForLargePages(const SpectrumFrame* records, std::size_t count) {
#if defined(MADV_HUGEPAGE)
  const PageRun run = LargePagesWithin(records, count * sizeof(SpectrumFrame));
  if (run.end > run.first) {
    madvise(reinterpret_cast<void*>(run.first), run.end - run.first, MADV_HUGEPAGE);
  }
#else
  (void)records;
  (void)count;
#endif
}

// Bytes of `records` frame records, for the allocation failure message.
int32_t RecordBytes(int64_t records) {
  return ClampedByteCount(records * FrameStore::kRecordBytes);
}

}  // namespace

FrameStore::FrameStore(int32_t frameCount, int32_t requestedWindow, bool disk) : onDisk(disk) {
  if (frameCount < 0) JobFail("hfmb:Bad frame count");
  const int64_t records = int64_t{frameCount} + 1;  // the last record is a spare
  if (records > INT32_MAX) FailAlloc(RecordBytes(records));
  recordCount = static_cast<int32_t>(records);

  if (!onDisk) {
    windowSize = recordCount;
    AllocateRecords();
    return;
  }

  windowSize = requestedWindow > 0 ? requestedWindow : 1;
  // A file of no name in the temporary folder: it goes however the process ends. It grows as
  // the windows are written back, with the sound actually read: a header that promises hours
  // takes no disk space for them.
  folder_ = TemporaryFolder();
  std::string problem;
  UnnamedFile made = UnnamedFile::Create(folder_, problem);
  if (made.open()) file = fdopen(made.fd(), "w+b");
  if (file == nullptr) JobFail("hfmb:Can't create temp file (" + problem + ")");
  made.Release();
  // The destructor does not run for a store whose construction fails, so close the file here.
  try {
    AllocateRecords();
  } catch (...) {
    std::fclose(file);
    file = nullptr;
    throw;
  }
}

FrameStore::~FrameStore() {
  StopBacking();
  if (file != nullptr) std::fclose(file);
}

void FrameStore::AllocateRecords() {
  static_assert(std::is_trivially_copyable_v<SpectrumFrame>, "records are bytes on disk");
  buffer.reset(static_cast<SpectrumFrame*>(
      std::calloc(static_cast<std::size_t>(windowSize), sizeof(SpectrumFrame))));
  if (!buffer) FailAlloc(RecordBytes(windowSize));
  if (!onDisk) AskForLargePages(buffer.get(), static_cast<std::size_t>(windowSize));
}

bool FrameStore::SeekRecord(int32_t index) {
  return std::fseek(file, static_cast<long>(int64_t{index} * kRecordBytes), SEEK_SET) == 0;
}

void FrameStore::PageTo(int32_t first) {
  if (!onDisk) return;
  if (first < 0) first = 0;
  if (first >= recordCount) first = recordCount - 1;
  const std::size_t size = static_cast<std::size_t>(windowSize);
  errno = 0;
  bool ok = true;
  // The file holds its records from the first on, without a hole: records that a jump ahead
  // passed over are written as they would have been loaded.
  if (windowStart > writtenRecords_) {
    std::unique_ptr<SpectrumFrame[]> gap(new SpectrumFrame[size]);
    while (ok && writtenRecords_ < windowStart) {
      const auto count =
          static_cast<std::size_t>(std::min(windowStart - writtenRecords_, windowSize));
      for (std::size_t k = 0; k < count; ++k)
        gap[k] = UnwrittenRecord(writtenRecords_ + static_cast<int32_t>(k));
      ok =
          SeekRecord(writtenRecords_) && std::fwrite(gap.get(), kRecordBytes, count, file) == count;
      writtenRecords_ += static_cast<int32_t>(count);
    }
  }
  // Near the end the window reaches past the last record, and this writes past the logical end
  // of the file; those bytes are never read back as records.
  ok = ok && SeekRecord(windowStart) && std::fwrite(buffer.get(), kRecordBytes, size, file) == size;
  if (ok)
    writtenRecords_ = std::max(writtenRecords_, std::min(windowStart + windowSize, recordCount));
  const int32_t left = recordCount - first;
  const std::size_t wanted = static_cast<std::size_t>(left < windowSize ? left : windowSize);
  // Records that were never written back are made as they would have been written.
  const std::size_t stored = static_cast<std::size_t>(
      std::clamp(writtenRecords_ - first, 0, static_cast<int32_t>(wanted)));
  ok = ok && SeekRecord(first) && std::fread(buffer.get(), kRecordBytes, stored, file) == stored;
  if (ok) {
    for (std::size_t k = stored; k < wanted; ++k)
      buffer[k] = UnwrittenRecord(first + static_cast<int32_t>(k));
  }
  // The error indicator stays set, so every later reload fails the same way.
  if (!ok || std::ferror(file)) {
    const int error = errno != 0 ? errno : EIO;
    JobFail("hfmb:Error accessing disk (" + folder_ + ": " + std::strerror(error) + ")");
  }
  windowStart = first;
}

void FrameStore::Rewind() {
  if (onDisk) PageTo(0);
  cursor = 0;
}

void FrameStore::EnsureCursor() {
  if (!onDisk) return;
  if (cursor >= windowStart && cursor < windowStart + windowSize) return;
  if (cursor >= recordCount) JobFail("hfmb:Requested item not found");
  PageTo(cursor - backOff);
}

void FrameStore::Advance() {
  ++cursor;
  EnsureCursor();
}

SpectrumFrame& FrameStore::Current() {
  return FrameAt(cursor);
}

SpectrumFrame& FrameStore::FrameAt(int32_t index) {
  // A record outside the window (or past the spare) would be another record's bytes or none.
  if (index < windowStart || index >= windowStart + windowSize || index >= recordCount) {
    JobFail("hfmb:Requested item not found");
  }
  return buffer[static_cast<std::size_t>(index - windowStart)];
}

void FrameStore::Ensure(int32_t lo, int32_t hi) {
  if (!onDisk) return;
  if (hi >= windowStart + windowSize) PageTo(lo - backOff);
  if (windowStart > lo) PageTo(lo - backOff);
  if (hi >= windowStart + windowSize) JobFail("hfmb:Uncorrect Request to ensure()");
}

void FrameStore::Prefault(int32_t lo, int32_t hi) const {
#if defined(MADV_POPULATE_WRITE)
  // The backing thread is on its way through every record, or has been.
  if (backedAhead_) return;
  lo = std::max(lo, windowStart);
  hi = std::min({hi, windowStart + windowSize - 1, recordCount - 1});
  if (lo > hi) return;
  const auto from =
      reinterpret_cast<std::uintptr_t>(&buffer[static_cast<std::size_t>(lo - windowStart)]);
  const auto to =
      reinterpret_cast<std::uintptr_t>(&buffer[static_cast<std::size_t>(hi - windowStart)]) +
      sizeof(SpectrumFrame);
  const std::uintptr_t first = from & ~(SmallPage() - 1);
  // Backs the pages without changing what they hold; refused on an older system, where the
  // first write backs them as ever.
  madvise(reinterpret_cast<void*>(first), to - first, MADV_POPULATE_WRITE);
#else
  (void)lo;
  (void)hi;
#endif
}

void FrameStore::BackInBackground() {
#if defined(MADV_POPULATE_WRITE)
  // A few large pages at least: the thread costs a tenth of a millisecond to start and join.
  constexpr int64_t kWorthBacking = 2 * kLargePage;
  if (onDisk || backedAhead_ || int64_t{windowSize} * kRecordBytes < kWorthBacking) return;
  const auto first = reinterpret_cast<std::uintptr_t>(buffer.get());
  const std::uintptr_t end = first + static_cast<std::size_t>(windowSize) * kRecordBytes;
  try {
    backer_ = std::thread([this, first, end] {
      // Large page by large page, as the store is asked for them, so that each call backs
      // whole ones where the system gives them.
      std::uintptr_t at = first & ~(SmallPage() - 1);
      while (at < end && !stopBacking_.load(std::memory_order_relaxed)) {
        const std::uintptr_t next = std::min((at & ~(kLargePage - 1)) + kLargePage, end);
        // Refused on an older system: the writers fault the pages in as ever.
        if (madvise(reinterpret_cast<void*>(at), next - at, MADV_POPULATE_WRITE) != 0) return;
        at = next;
      }
    });
    backedAhead_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the writers take the faults themselves.
  }
#endif
}

void FrameStore::WaitForBacking() {
  if (backer_.joinable()) backer_.join();
}

void FrameStore::StopBacking() {
  if (!backer_.joinable()) return;
  stopBacking_.store(true, std::memory_order_relaxed);
  backer_.join();
}

void FrameStore::PrefetchMagnitudes(int32_t index) const {
  if (index < windowStart || index >= windowStart + windowSize || index >= recordCount) return;
  constexpr std::size_t kCacheLine = 64;
  const auto* magnitudes = reinterpret_cast<const char*>(
      buffer[static_cast<std::size_t>(index - windowStart)].magnitude);
  for (std::size_t at = 0; at < sizeof(SpectrumFrame::magnitude) + kCacheLine; at += kCacheLine) {
    __builtin_prefetch(magnitudes + at);
  }
}

SpectrumFrame FrameStore::UnwrittenRecord(int32_t index) const {
  SpectrumFrame frame{};
  if (emptyTick_ > 0) {
    frame.startSample = index * emptyTick_;
    frame.samplesPerTick = emptyTick_;
  }
  return frame;
}

void FrameStore::StartEmptyFrames(int32_t samplesPerTick) {
  if (!onDisk) return;
  emptyTick_ = samplesPerTick;
  for (int32_t i = std::max(windowStart, writtenRecords_);
       i < windowStart + windowSize && i < recordCount; ++i) {
    buffer[static_cast<std::size_t>(i - windowStart)] = UnwrittenRecord(i);
  }
}

void FrameStore::SetBackOff(int32_t n) {
  if (windowSize < n) JobFail("hfmb::Bad bufleft");
  backOff = n;
}

void Spectrum::ReplaceStore(int32_t frames) {
  store.reset();
  frameCount = frames;
  store = std::make_unique<FrameStore>(frames, kStoreWindow, useDiskStore);
}

void Spectrum::ReleaseStore() {
  store.reset();
}

}  // namespace tono
