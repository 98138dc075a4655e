// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav_stream_check.h"

#include "fuzz_support.h"

namespace tono::fuzz {
namespace {

// The analysis stream's range: 8-bit input is scaled by 32, wider input lands on 16 bits.
constexpr int32_t kEightBitLow = -4096;
// The ends of the byte range set these limits: byte 0 gives (0 - 128) * 32 = -4096, byte 255 gives
// (255 - 128) * 32 = 4064.
constexpr int32_t kEightBitHigh = 4064;
constexpr int32_t kWideLow = -32768;
constexpr int32_t kWideHigh = 32767;

// Spans longer than this are checked at both ends and at every kSpanStride-th sample between.
constexpr int32_t kFullSpan = 8192;
constexpr int32_t kSpanStride = 61;

}  // namespace

// No bounds check here: p must lie inside the stream, which CheckSpan() makes sure of before it
// calls.
int32_t StreamDecoder::Sample(int64_t p) const {
  const bool eightBitMono = wav_.bytesPerSample == 1 && wav_.channels == 1;
  if (wav_.sampleRate == 44100) {
    // Both frames of the pair count here, which keeps half steps: bytes 128 and 129 give 16. The
    // other layouts take the even frame and drop the odd one.
    if (eightBitMono) return (Byte(2 * p, 0) + Byte(2 * p + 1, 0) - 256) * 16;
    return Mono(2 * p);
  }
  // At 11025 Hz, p = 6 is frame 3 itself, while p = 7 goes on to the midpoint of frames 3 and 4.
  if (wav_.sampleRate == 22050 || p % 2 == 0) return Mono(wav_.sampleRate == 22050 ? p : p / 2);
  // 11025 Hz: the point between two frames, from all their samples at once.
  const int64_t a = p / 2;
  if (wav_.bytesPerSample == 1) {
    if (wav_.channels == 1) return (Byte(a, 0) + Byte(a + 1, 0) - 256) * 16;
    // Four silent bytes of 128 add up to 512, and 512 * 8 - 4096 = 0.
    return (Byte(a, 0) + Byte(a, 1) + Byte(a + 1, 0) + Byte(a + 1, 1)) * 8 - 4096;
  }
  if (wav_.channels == 1) return (Wide(a, 0) + Wide(a + 1, 0)) / 2;
  // One division of the whole sum: 3, 0, 1, 0 give 1, while halving each frame first would
  // truncate to 0.
  return (Wide(a, 0) + Wide(a, 1) + Wide(a + 1, 0) + Wide(a + 1, 1)) / 4;
}

int64_t StreamDecoder::Offset(int64_t frame, int channel) const {
  return wav_.dataOffset + frame * wav_.bytesPerFrame + int64_t{channel} * wav_.bytesPerSample;
}

// The sample's top 16 bits, as a signed number.
int32_t StreamDecoder::Wide(int64_t frame, int channel) const {
  // Samples are little-endian, so the top byte comes last; a 24-bit sample's lowest byte is
  // ignored.
  const int64_t last = Offset(frame, channel) + wav_.bytesPerSample - 1;
  return static_cast<int16_t>(file_[last] << 8 | file_[last - 1]);
}

int32_t StreamDecoder::Mono(int64_t frame) const {
  if (wav_.bytesPerSample == 1) {
    if (wav_.channels == 1) return (Byte(frame, 0) - 128) * 32;
    return (Byte(frame, 0) + Byte(frame, 1) - 256) * 16;
  }
  if (wav_.channels == 1) return Wide(frame, 0);
  return (Wide(frame, 0) + Wide(frame, 1)) / 2;
}

bool FetchableRate(const WavSource& wav) {
  return wav.sampleRate == 11025 || wav.sampleRate == 22050 || wav.sampleRate == 44100;
}

void CheckOpenedHeader(const WavSource& wav) {
  Require(wav.isOpen, "an opened file is marked open");
  Require(wav.frameCount >= 0, "frame count not negative");
  Require(wav.bytesPerFrame >= 1 && wav.bytesPerFrame <= 8, "1 to 8 bytes per frame");
  // Computed in 64 bits so that a huge frame count cannot wrap and pass. StreamDecoder relies on
  // this bound when it indexes the file's bytes.
  Require(int64_t{wav.dataOffset} + int64_t{wav.frameCount} * wav.bytesPerFrame <= wav.fileBytes,
          "the frames lie inside the file");
}

void CheckSpan(WavSource& wav, const StreamDecoder& decoder, int32_t start, int32_t count) {
  static ByteBuffer out(WavSource::kFirstBufferBytes);
  wav.WavFetch(out, start, count);
  const auto* samples = reinterpret_cast<const int32_t*>(out.bytes());
  const bool eightBit = wav.bytesPerSample == 1;
  const int32_t low = eightBit ? kEightBitLow : kWideLow;
  const int32_t high = eightBit ? kEightBitHigh : kWideHigh;
  const auto check = [&](int32_t k) {
    const int64_t p = int64_t{start} + k;
    const int32_t s = samples[k];
    if (p < 0 || p >= wav.analysisCount) {
      Require(s == 0, "0 outside the stream");
      return;
    }
    Require(s >= low && s <= high, "samples in the stream's range");
    if (s != decoder.Sample(p)) Violated("a fetched sample differs from the file");
  };
  if (count <= kFullSpan) {
    for (int32_t k = 0; k < count; ++k) check(k);
    return;
  }
  // For 10000 samples, tail is 5904: 0 to 4095 and 5904 to 9999 are checked in full, those between
  // by stride.
  const int32_t tail = count - kFullSpan / 2;
  for (int32_t k = 0; k < kFullSpan / 2; ++k) check(k);
  for (int32_t k = kFullSpan / 2; k < tail; k += kSpanStride) check(k);
  for (int32_t k = tail; k < count; ++k) check(k);
}

}  // namespace tono::fuzz
