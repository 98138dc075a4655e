// SPDX-License-Identifier: GPL-3.0-or-later
// ByteBuffer: the growable block of raw bytes that every stage of a job appends to.
//
// A heap block and its counters. `cursor` is where the next append goes; `highWater` marks the
// end of the content; `readAt` is a reader's position, apart from the cursor, so that reading a
// buffer never moves where it is written. Writers call Reserve() before every append, write at
// data + cursor and advance cursor themselves. Capacity grows to the next multiple of 4096 bytes that covers what is needed,
// never by doubling. An exhausted heap ends the job through FailAlloc().
#pragma once

#include <cstddef>
#include <cstdint>

namespace tono {

// Where a buffer's block comes from, with the contract of std::realloc: the C library's heap
// (SystemRealloc) unless the owner of a buffer gives another, such as a bounded heap.
using BufferReallocFn = void* (*)(void* block, std::size_t bytes);
void* SystemRealloc(void* block, std::size_t bytes);

class ByteBuffer {
 public:
  static constexpr int32_t kGrowthStep = 4096;
  // The largest multiple of the step that a 32-bit size holds.
  static constexpr int32_t kLargestStep = INT32_MAX / kGrowthStep * kGrowthStep;

  // Allocates a first block of `firstCapacity` bytes from `heap`; FailAlloc(firstCapacity) if
  // that fails. The block is freed with std::free.
  explicit ByteBuffer(int32_t firstCapacity, BufferReallocFn heap = SystemRealloc);
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Makes room for `n` more bytes at the cursor; never moves `cursor`. Called for every byte of
  // a track, so the usual case (room is there) stays inline.
  void Reserve(int32_t n) {
    const int64_t need = int64_t{cursor} + n;
    if (highWater >= need) return;
    if (need <= capacity && need <= kLargestStep) {
      highWater = static_cast<int32_t>(need);
      return;
    }
    Grow(n);
  }
  // Empties the buffer (cursor, reader and content) and, unless n is 0, reallocates it to
  // exactly n bytes.
  void ResetTo(int32_t n);
  // Empties the buffer (cursor, reader and content); block and capacity stay.
  void Clear();

  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t cursor = 0;   // where the next append goes
  int32_t readAt = 0;   // where a reader takes the next bytes from
  int32_t highWater = 0;

 private:
  // Reserve() beyond what the block holds: grows it, or ends the job.
  void Grow(int32_t n);
  // The block resized to `bytes` (at least 1) by heap_; nullptr when the heap refuses.
  void* Reallocate(void* block, int32_t bytes) const;

  BufferReallocFn heap_;
};

// Reports that `bytes` bytes could not be allocated and ends the job; never returns.
[[noreturn]] void FailAlloc(int32_t bytes);

// A byte count for FailAlloc: the message gives a 32-bit number, so larger requests report the
// limit.
inline int32_t ClampedByteCount(int64_t bytes) {
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace tono
