// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon as a PNG file for the desktop menu: tonoscribe_icon_png OUT.png.
// The image is small, so the pixels go into stored (uncompressed) deflate blocks, which needs
// no compression library.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui/program_icon.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr uint32_t kAdlerModulus = 65521u;
constexpr std::size_t kStoredBlockMax = 65535;
constexpr uint8_t kRgba = 6;  // PNG colour type: red, green, blue and alpha
constexpr uint8_t kBitDepth = 8;

uint32_t Crc32(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (kCrcPolynomial & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const Bytes& data) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  return (b << 16) | a;
}

void PutBigEndian(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBigEndian(png, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored deflate blocks.
Bytes StoredZlib(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min(kStoredBlockMax, raw.size() - offset);
    const bool last = offset + size == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + size);
    offset += size;
  } while (offset < raw.size());
  PutBigEndian(out, Adler32(raw));
  return out;
}

int PaletteIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // transparent
}

Bytes IconPixels(const tono::platform::IconTemplate& icon) {
  Bytes raw;
  for (int y = 0; y < icon.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < icon.width; ++x) {
      const int index = PaletteIndex(icon.rows[y][x]);
      const uint32_t colour = index < 0 ? 0 : icon.palette[index];  // 0x00BBGGRR
      raw.push_back(static_cast<uint8_t>(colour));
      raw.push_back(static_cast<uint8_t>(colour >> 8));
      raw.push_back(static_cast<uint8_t>(colour >> 16));
      raw.push_back(index < 0 ? 0 : 0xFF);
    }
  }
  return raw;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  const tono::platform::IconTemplate& icon = tono::ui::ProgramIcon();
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian(header, static_cast<uint32_t>(icon.width));
  PutBigEndian(header, static_cast<uint32_t>(icon.height));
  header.insert(header.end(), {kBitDepth, kRgba, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(IconPixels(icon)));
  PutChunk(png, "IEND", {});

  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "ERROR: %s: cannot write the icon\n", argv[1]);
    return 1;
  }
  return 0;
}
