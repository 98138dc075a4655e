// SPDX-License-Identifier: GPL-3.0-or-later
// ByteReader: a position in a span of bytes, such as a ByteBuffer's content. Reading goes
// through a reader of its own, so it never moves where the buffer is written.
#pragma once

#include <cstdint>

#include "base/byte_buffer.h"

namespace tono {

class ByteReader {
 public:
  // `size` bytes from `bytes` on, read from byte `position`.
  ByteReader(const uint8_t* bytes, int32_t size, int32_t position = 0)
      : bytes_(bytes), size_(size), position_(position) {}
  // A buffer's content, as it stands when the reader is made.
  explicit ByteReader(const ByteBuffer& buffer, int32_t position = 0)
      : ByteReader(buffer.bytes(), buffer.size(), position) {}

  int32_t position() const { return position_; }
  // Bytes from the position to the end of the span (negative past it).
  int32_t remaining() const { return size_ - position_; }
  // Where the next bytes are taken from.
  const uint8_t* here() const { return bytes_ + position_; }
  // The next `n` bytes, which the caller makes sure the span holds (remaining() >= n); the
  // position moves past them.
  const uint8_t* Take(int32_t n) {
    const uint8_t* at = here();
    position_ += n;
    return at;
  }

 private:
  const uint8_t* bytes_;
  int32_t size_;
  int32_t position_;
};

}  // namespace tono
