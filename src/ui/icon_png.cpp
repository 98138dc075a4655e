// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon for the desktop's icon theme: tonoscribe_icon_png FOLDER puts
// FOLDER/NxN/apps/tonoscribe.png for each size of kSizes (each pixel of the 32 x 32 picture
// becomes the square of pixels it covers) and FOLDER/scalable/apps/tonoscribe.svg (one square
// per pixel). The images are small, so the pixels go into stored (uncompressed) deflate
// blocks, which needs no compression library.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// Bitwise CRC-32 in its reflected form, lowest bit first, with the register inverted at the start
// and at the end as PNG requires.
uint32_t Crc32(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction gives an all-ones mask when the low bit is 1 and zero when it is 0, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (kCrcPolynomial & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const Bytes& data) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    // Reducing at every byte keeps both sums below 65521, so they cannot overflow and each fits
    // its 16-bit half of the result.
    a = (a + byte) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  return (b << 16) | a;
}

void PutBigEndian(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data. `type` must
// have at least four characters.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBigEndian(png, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored deflate blocks.
Bytes StoredZlib(const Bytes& raw) {
  // The zlib header: deflate with a 32 KiB window and no preset dictionary. Read as one big-endian
  // number, the two bytes must be divisible by 31.
  Bytes out = {0x78, 0x01};
  std::size_t offset = 0;
  // The body runs at least once, so empty input still yields the final block a deflate stream
  // needs. An input of 70000 bytes gives blocks of 65535 and 4465, only the second marked last.
  do {
    const std::size_t size = std::min(kStoredBlockMax, raw.size() - offset);
    const bool last = offset + size == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    // The length is followed by its complement, both low byte first: a size of 300 (0x012C) is
    // written as 2C 01 D3 FE.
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

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The picture at `size` x `size`: each output pixel takes the icon pixel under its centre.
Bytes IconPixels(const tono::platform::IconTemplate& icon, int size) {
  Bytes raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // filter: none
    const int row = (2 * y + 1) * icon.height / (2 * size);
    for (int x = 0; x < size; ++x) {
      const int column = (2 * x + 1) * icon.width / (2 * size);
      const int index = PaletteIndex(icon.rows[row][column]);
      const uint32_t colour = index < 0 ? 0 : icon.palette[index];  // 0x00BBGGRR
      raw.push_back(static_cast<uint8_t>(colour));
      raw.push_back(static_cast<uint8_t>(colour >> 8));
      raw.push_back(static_cast<uint8_t>(colour >> 16));
      raw.push_back(index < 0 ? 0 : 0xFF);
    }
  }
  return raw;
}

Bytes Png(const tono::platform::IconTemplate& icon, int size) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian(header, static_cast<uint32_t>(size));
  PutBigEndian(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {kBitDepth, kRgba, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(IconPixels(icon, size)));
  PutChunk(png, "IEND", {});
  return png;
}

// One rectangle for each run of pixels of one colour in a row.
std::string Svg(const tono::platform::IconTemplate& icon) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(icon.width) +
         "\" height=\"" + std::to_string(icon.height) + "\" viewBox=\"0 0 " +
         std::to_string(icon.width) + " " + std::to_string(icon.height) +
         "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < icon.height; ++y) {
    int x = 0;
    while (x < icon.width) {
      const int index = PaletteIndex(icon.rows[y][x]);
      int end = x + 1;
      while (end < icon.width && PaletteIndex(icon.rows[y][end]) == index) ++end;
      if (index >= 0) {
        const uint32_t colour = icon.palette[index];
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                      (colour >> 16) & 0xFF);
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(end - x) + "\" height=\"1\" fill=\"" + fill + "\"/>\n";
      }
      x = end;
    }
  }
  return svg + "</svg>\n";
}

bool Write(const std::filesystem::path& path, const char* data, std::size_t size) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out.write(data, static_cast<std::streamsize>(size));
  if (out.flush()) return true;
  std::fprintf(stderr, "ERROR: %s: cannot write the icon\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const tono::platform::IconTemplate& icon = tono::ui::ProgramIcon();
  const std::filesystem::path folder = argv[1];
  for (int size : kSizes) {
    const Bytes png = Png(icon, size);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    if (!Write(folder / name / "apps" / "tonoscribe.png", reinterpret_cast<const char*>(png.data()),
               png.size())) {
      return 1;
    }
  }
  const std::string svg = Svg(icon);
  return Write(folder / "scalable" / "apps" / "tonoscribe.svg", svg.data(), svg.size()) ? 0 : 1;
}
