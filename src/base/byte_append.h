// Appends to a ByteBuffer the way every MIDI-side writer does: Reserve, store at the cursor,
// advance the cursor. The buffer grows as needed (an exhausted heap ends the job).
#pragma once

#include <cstdint>
#include <cstring>

#include "base/byte_buffer.h"

namespace tono {

inline void AppendBytes(ByteBuffer& buffer, const void* bytes, int32_t count) {
  buffer.Reserve(count);
  std::memcpy(buffer.data + buffer.length, bytes, static_cast<std::size_t>(count));
  buffer.length += count;
}

inline void AppendByte(ByteBuffer& buffer, uint8_t value) {
  AppendBytes(buffer, &value, 1);
}

}  // namespace tono
