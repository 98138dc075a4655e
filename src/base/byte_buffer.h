// SPDX-License-Identifier: GPL-3.0-or-later
// ByteBuffer: the growable block of raw bytes that every stage of a job appends to.
//
// A writer with its cursor: an append reserves room at the cursor, writes there and moves the
// cursor past what it wrote (Append, AppendRoom and the appends of base/byte_order.h). The
// content is the first size() bytes: everything reserved since the buffer was last emptied,
// so a block filled in place (Refill) is content without moving the cursor. Reading takes a
// ByteReader (base/byte_reader.h), which has a position of its own. Capacity grows to the next
// multiple of 4096 bytes that covers what is needed, never by doubling. An exhausted heap ends
// the job through FailAlloc().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tono {

// Where a buffer's block comes from: a heap with the contracts of std::realloc and std::free.
// The C library's (kSystemHeap) unless the owner of a buffer gives another, such as a bounded
// heap.
struct BufferHeap {
  void* (*reallocate)(void* block, std::size_t bytes);
  void (*release)(void* block);
};
void* SystemRealloc(void* block, std::size_t bytes);
void SystemFree(void* block);
inline constexpr BufferHeap kSystemHeap{&SystemRealloc, &SystemFree};

class ByteBuffer {
 public:
  static constexpr int32_t kGrowthStep = 4096;
  // The largest multiple of the step that a 32-bit size holds.
  static constexpr int32_t kLargestStep = INT32_MAX / kGrowthStep * kGrowthStep;

  // Allocates a first block of `firstCapacity` bytes from `heap`; FailAlloc(firstCapacity) if
  // that fails. The block goes back to the same heap.
  explicit ByteBuffer(int32_t firstCapacity, const BufferHeap& heap = kSystemHeap);
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // The content: size() bytes from bytes() on.
  const uint8_t* bytes() const { return data_; }
  int32_t size() const { return highWater_; }
  // Where the next append goes (at most size()).
  int32_t cursor() const { return cursor_; }
  int32_t capacity() const { return capacity_; }

  // Makes room for `n` more bytes at the cursor and counts them as content; never moves the
  // cursor. Called for every byte of a track, so the usual case (room is there) stays inline.
  void Reserve(int32_t n) {
    const int64_t need = int64_t{cursor_} + n;
    if (highWater_ >= need) return;
    if (need <= capacity_ && need <= kLargestStep) {
      highWater_ = static_cast<int32_t>(need);
      return;
    }
    Grow(n);
  }
  // Reserves `n` bytes at the cursor and moves the cursor past them: where they begin, for the
  // caller to write.
  uint8_t* AppendRoom(int32_t n) {
    Reserve(n);
    uint8_t* at = data_ + cursor_;
    cursor_ += n;
    return at;
  }
  void Append(const void* bytes, int32_t count) {
    std::memcpy(AppendRoom(count), bytes, static_cast<std::size_t>(count));
  }
  // Empties the buffer and makes its first `n` bytes the content, to be written in place at the
  // address returned; the cursor stays at the start.
  uint8_t* Refill(int32_t n) {
    Clear();
    Reserve(n);
    return data_;
  }
  // Empties the buffer and, unless n is 0, reallocates it to exactly n bytes.
  void ResetTo(int32_t n);
  // Empties the buffer; block and capacity stay.
  void Clear() {
    cursor_ = 0;
    highWater_ = 0;
  }

 private:
  // Reserve() beyond what the block holds: grows it, or ends the job.
  void Grow(int32_t n);
  // The block resized to `bytes` (at least 1) by heap_; nullptr when the heap refuses.
  void* Reallocate(void* block, int32_t bytes) const;

  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t cursor_ = 0;     // where the next append goes
  int32_t highWater_ = 0;  // the end of the content
  BufferHeap heap_;
};

// Reports that `bytes` bytes could not be allocated and ends the job; never returns.
[[noreturn]] void FailAlloc(int32_t bytes);

// A byte count for FailAlloc: the message gives a 32-bit number, so larger requests report the
// limit.
inline int32_t ClampedByteCount(int64_t bytes) {
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace tono
