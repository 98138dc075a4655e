// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/byte_buffer.h"

#include <cstdio>
#include <cstdlib>

#include "base/job_abort.h"

namespace tono {

// Allocates, grows and resizes a byte buffer's block through a replaceable realloc/free pair, for
// which the two plain functions here wrap the C heap. Sizes are checked before they reach the
// heap, and a refused size or failed allocation goes to FailAlloc().
void* SystemRealloc(void* block, std::size_t bytes) {
  return std::realloc(block, bytes);
}

void SystemFree(void* block) {
  std::free(block);
}

void* ByteBuffer::Reallocate(void* block, int32_t bytes) const {
  // A zero-byte block is still a distinct allocation, so a later realloc has something to grow.
  return heap_.reallocate(block, bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
}

ByteBuffer::ByteBuffer(int32_t firstCapacity, const BufferHeap& heap) : heap_(heap) {
  // Must precede Reallocate(), which would turn a negative size into a one-byte request.
  if (firstCapacity < 0) FailAlloc(firstCapacity);
  data_ = static_cast<uint8_t*>(Reallocate(nullptr, firstCapacity));
  if (data_ == nullptr) FailAlloc(firstCapacity);
  capacity_ = firstCapacity;
}

ByteBuffer::~ByteBuffer() {
  heap_.release(data_);
}

// Makes room for `n` bytes past the cursor, rounding a new block up to whole growth steps: a need
// of one step plus one byte takes two.
void ByteBuffer::Grow(int32_t n) {
  const int64_t need = int64_t{cursor_} + n;
  if (highWater_ >= need) return;
  // Sizes are 32-bit throughout; a need beyond that is an allocation nobody can make.
  const int64_t rounded = (need + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
  if (rounded > INT32_MAX) FailAlloc(INT32_MAX);
  highWater_ = static_cast<int32_t>(need);
  if (capacity_ >= need) return;
  void* grown = Reallocate(data_, static_cast<int32_t>(rounded));
  if (grown == nullptr) FailAlloc(static_cast<int32_t>(rounded));
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = static_cast<int32_t>(rounded);
}

// Sets the capacity to exactly `n`, so the block may shrink; zero keeps the present block.
void ByteBuffer::ResetTo(int32_t n) {
  Clear();
  if (n == 0) return;
  if (n < 0) FailAlloc(n);
  void* resized = Reallocate(data_, n);
  if (resized == nullptr) FailAlloc(n);
  data_ = static_cast<uint8_t*>(resized);
  capacity_ = n;
}

void FailAlloc(int32_t bytes) {
  char text[81];
  std::snprintf(text, sizeof text, "Can't allocate %ld memory bytes.", static_cast<long>(bytes));
  JobFail(text);
}

}  // namespace tono
