// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/byte_buffer.h"

#include <cstdio>
#include <cstdlib>

#include "base/job_abort.h"

namespace tono {

void* SystemRealloc(void* block, std::size_t bytes) {
  return std::realloc(block, bytes);
}

void* ByteBuffer::Reallocate(void* block, int32_t bytes) const {
  // A zero-byte block is still a distinct allocation, so a later realloc has something to grow.
  return heap_(block, bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
}

ByteBuffer::ByteBuffer(int32_t firstCapacity, BufferReallocFn heap) : heap_(heap) {
  if (firstCapacity < 0) FailAlloc(firstCapacity);
  data = static_cast<uint8_t*>(Reallocate(nullptr, firstCapacity));
  if (data == nullptr) FailAlloc(firstCapacity);
  capacity = firstCapacity;
}

ByteBuffer::~ByteBuffer() {
  std::free(data);
}

void ByteBuffer::Grow(int32_t n) {
  const int64_t need = int64_t{cursor} + n;
  if (highWater >= need) return;
  // Sizes are 32-bit throughout; a need beyond that is an allocation nobody can make.
  const int64_t rounded = (need + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
  if (rounded > INT32_MAX) FailAlloc(INT32_MAX);
  highWater = static_cast<int32_t>(need);
  if (capacity >= need) return;
  void* grown = Reallocate(data, static_cast<int32_t>(rounded));
  if (grown == nullptr) FailAlloc(static_cast<int32_t>(rounded));
  data = static_cast<uint8_t*>(grown);
  capacity = static_cast<int32_t>(rounded);
}

void ByteBuffer::ResetTo(int32_t n) {
  cursor = 0;
  readAt = 0;
  highWater = 0;
  if (n == 0) return;
  if (n < 0) FailAlloc(n);
  void* resized = Reallocate(data, n);
  if (resized == nullptr) FailAlloc(n);
  data = static_cast<uint8_t*>(resized);
  capacity = n;
}

void ByteBuffer::Clear() {
  cursor = 0;
  readAt = 0;
  highWater = 0;
}

void FailAlloc(int32_t bytes) {
  char text[81];
  std::snprintf(text, sizeof text, "Can't allocate %ld memory bytes.", static_cast<long>(bytes));
  JobFail(text);
}

}  // namespace tono
