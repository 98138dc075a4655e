// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/wav_header_cut.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/byte_order.h"

namespace tono {
namespace {

constexpr int64_t kRiffHeadBytes = 12;   // "RIFF", size, "WAVE"
constexpr int64_t kChunkHeadBytes = 8;   // id, size

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool WavHeaderCut(const char* path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  uint8_t head[kRiffHeadBytes];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    return false;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const int64_t length = std::ftell(file.get());
  // A head must fit whole: in a file of 40 bytes with the next chunk at 36, 36 + 8 > 40 ends the
  // walk, and the header counts as cut.
  for (int64_t at = kRiffHeadBytes; at + kChunkHeadBytes <= length;) {
    uint8_t chunk[kChunkHeadBytes];
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(chunk, 1, sizeof chunk, file.get()) != sizeof chunk) {
      return false;
    }
    // The head alone decides: samples missing after it do not matter here.
    if (std::memcmp(chunk, "data", 4) == 0) return false;
    const uint32_t size = LoadU32LE(chunk + 4);
    // The sum is made in 64 bits, so a huge size cannot wrap it backwards; 5 bytes at 36 lead to
    // 36 + 8 + 5 + 1 = 50.
    at += kChunkHeadBytes + size + (size & 1);  // chunks are padded to an even size
  }
  return true;
}

}  // namespace tono
