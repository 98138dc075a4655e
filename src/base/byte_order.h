// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in byte order: loads and stores in byte arrays, and appends to a ByteBuffer at its
// cursor. The WAV and GS files are little-endian, the MIDI file big-endian. The buffer grows as
// needed (an exhausted heap ends the job).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/byte_buffer.h"

namespace tono {

// A little-endian signed 16-bit value. On a little-endian host a plain load, which lets the
// compiler turn the sample conversion loops into vector code.
inline int16_t LoadI16LE(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    int16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  } else {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
  }
}

inline uint32_t LoadU32LE(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline int32_t LoadI32LE(const uint8_t* p) { return static_cast<int32_t>(LoadU32LE(p)); }

inline void StoreI32LE(uint8_t* at, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int b = 0; b < 4; ++b) at[b] = static_cast<uint8_t>(u >> (8 * b));
}

inline void AppendByte(ByteBuffer& buffer, uint8_t value) { buffer.Append(&value, 1); }

// Appends the low 16 bits of `value`, high byte first; returns the offset written at.
inline int32_t AppendU16BE(ByteBuffer& buffer, int32_t value) {
  const int32_t at = buffer.cursor();
  const uint8_t bytes[2] = {static_cast<uint8_t>((value >> 8) & 0xFF),
                            static_cast<uint8_t>(value & 0xFF)};
  buffer.Append(bytes, sizeof bytes);
  return at;
}

inline void AppendU32BE(ByteBuffer& buffer, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  buffer.Append(bytes, sizeof bytes);
}

inline void AppendI32LE(ByteBuffer& buffer, int32_t value) {
  StoreI32LE(buffer.AppendRoom(4), value);
}

}  // namespace tono
