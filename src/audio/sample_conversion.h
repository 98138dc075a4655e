// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of PCM sample frames to the 22050-per-second mono analysis stream, shared by
// every reader of a WavSource so that they all give the same values. Internal to src/audio.
//
// Every analysis sample fits in 16 bits: 8-bit input lands in -4096..4064, wider input on the
// 16-bit scale (means of values that are themselves 16-bit), so readers may store int32_t or
// int16_t alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/byte_order.h"

namespace tono::sample_conversion {

// The source rates besides the analysis rate: halved and doubled.
inline constexpr int32_t kDoubleRate = 44100;
inline constexpr int32_t kHalfRate = 11025;

// A sample of 16, 24 or 32 bits on the 16-bit scale: its top 16 bits, sign kept, which are its
// last two bytes.
template <int kBytes>
int32_t Wide(const uint8_t* p) {
  if constexpr (kBytes == 2) {
    return LoadI16LE(p);
  } else if constexpr (kBytes == 3) {
    return LoadI16LE(p + 1);
  } else {
    return LoadI16LE(p + 2);
  }
}

// The mono value of the frame at `f`. 8-bit input is scaled by 32 (mono) or 16 (the sum of two
// channels), so it lands in -4096..4064 rather than on the 16-bit scale.
template <int kBytes, int kChannels>
int32_t Mono(const uint8_t* f) {
  if constexpr (kBytes == 1) {
    if constexpr (kChannels == 1) return (f[0] - 128) * 32;
    return (f[0] + f[1] - 256) * 16;
  } else if constexpr (kBytes == 2 && kChannels == 2 && std::endian::native == std::endian::little) {
    // Both channels as one 32-bit load: the compiler vectorises this with far fewer shuffles
    // than two 16-bit loads per frame.
    uint32_t both;
    std::memcpy(&both, f, sizeof both);
    return ((static_cast<int32_t>(both << 16) >> 16) + (static_cast<int32_t>(both) >> 16)) / 2;
  } else {
    if constexpr (kChannels == 1) return Wide<kBytes>(f);
    return (Wide<kBytes>(f) + Wide<kBytes>(f + kBytes)) / 2;
  }
}

// The value between the frame at `a` and the next one. Stereo sums all four samples before
// dividing, which keeps precision that the mean of two frame means would lose.
template <int kBytes, int kChannels>
int32_t Midpoint(const uint8_t* a) {
  const uint8_t* b = a + kBytes * kChannels;
  if constexpr (kBytes == 1) {
    if constexpr (kChannels == 1) return (a[0] + b[0] - 256) * 16;
    return (a[0] + a[1] + b[0] + b[1]) * 8 - 4096;
  } else {
    if constexpr (kChannels == 1) return (Wide<kBytes>(a) + Wide<kBytes>(b)) / 2;
    return (Wide<kBytes>(a) + Wide<kBytes>(a + kBytes) + Wide<kBytes>(b) +
            Wide<kBytes>(b + kBytes)) /
           4;
  }
}

// One analysis sample from the two source frames at `a` (44100 Hz). Only 8-bit mono uses the
// second frame; every other format takes the first.
template <int kBytes, int kChannels>
int32_t Halved(const uint8_t* a) {
  if constexpr (kBytes == 1 && kChannels == 1) return (a[0] + a[1] - 256) * 16;
  return Mono<kBytes, kChannels>(a);
}

// `count` analysis samples from the source frames that begin at `frames`. Out is int32_t or
// int16_t; the narrowing to int16_t loses nothing, as every value lies in -32768..32767.
template <typename Out, int kBytes, int kChannels>
void Convert(const uint8_t* frames, int32_t sampleRate, int32_t count, Out* out) {
  static_assert(std::is_same_v<Out, int32_t> || std::is_same_v<Out, int16_t>);
  constexpr std::ptrdiff_t kFrame = kBytes * kChannels;
  if (sampleRate == kDoubleRate) {
    for (int32_t j = 0; j < count; ++j) {
      out[j] = static_cast<Out>(Halved<kBytes, kChannels>(frames + 2 * j * kFrame));
    }
  } else if (sampleRate == kHalfRate) {
    for (int32_t i = 0; i < (count + 1) / 2; ++i) {
      out[2 * i] = static_cast<Out>(Mono<kBytes, kChannels>(frames + i * kFrame));
    }
    for (int32_t i = 0; i < count / 2; ++i) {
      out[2 * i + 1] = static_cast<Out>(Midpoint<kBytes, kChannels>(frames + i * kFrame));
    }
  } else {
    for (int32_t j = 0; j < count; ++j) {
      out[j] = static_cast<Out>(Mono<kBytes, kChannels>(frames + j * kFrame));
    }
  }
}

template <typename Out, int kBytes>
void ConvertChannels(const uint8_t* frames, int32_t channels, int32_t sampleRate, int32_t count,
                     Out* out) {
  if (channels == 2) {
    Convert<Out, kBytes, 2>(frames, sampleRate, count, out);
  } else {
    Convert<Out, kBytes, 1>(frames, sampleRate, count, out);
  }
}

// `count` analysis samples of a source of `bytesPerSample` (1 to 4) and `channels` (1 or 2).
template <typename Out>
void ConvertFrames(const uint8_t* frames, int32_t bytesPerSample, int32_t channels,
                   int32_t sampleRate, int32_t count, Out* out) {
  switch (bytesPerSample) {
    case 1:
      ConvertChannels<Out, 1>(frames, channels, sampleRate, count, out);
      break;
    case 2:
      ConvertChannels<Out, 2>(frames, channels, sampleRate, count, out);
      break;
    case 3:
      ConvertChannels<Out, 3>(frames, channels, sampleRate, count, out);
      break;
    default:
      ConvertChannels<Out, 4>(frames, channels, sampleRate, count, out);
      break;
  }
}

// Source frame of analysis position `p`.
inline int64_t SourceFrame(int32_t sampleRate, int64_t p) {
  if (sampleRate == kDoubleRate) return 2 * p;
  if (sampleRate == kHalfRate) return p / 2;
  return p;
}

// Source frames that a window must hold for `count` analysis samples from one frame on.
// At 11025 Hz this covers more than the span reads, as a whole frame per sample.
inline int64_t FramesCovered(int32_t sampleRate, int64_t count) {
  return sampleRate == kDoubleRate ? 2 * count : count;
}

// The most analysis samples whose FramesCovered() fit in `frames`; even at 11025 Hz, so that a
// span converted piece by piece begins every piece on a whole frame.
inline int64_t SamplesFitting(int32_t sampleRate, int64_t frames) {
  if (sampleRate == kDoubleRate) return frames / 2;
  if (sampleRate == kHalfRate) return frames & ~int64_t{1};
  return frames;
}

// Where a span of `count` samples from `start` meets the stream of `analysisCount` samples:
// `lead` places before position 0, then `fetched` places from position `first` on.
struct SpanPlaces {
  int64_t lead;
  int64_t first;
  int64_t fetched;
};

// Sets the places of `out` outside the stream to 0 and says where the rest lies; count > 0.
template <typename Out>
SpanPlaces ClearOutside(int32_t start, int32_t count, int32_t analysisCount, Out* out) {
  SpanPlaces places;
  places.lead = std::clamp<int64_t>(-int64_t{start}, 0, count);
  places.first = int64_t{start} + places.lead;
  places.fetched =
      std::clamp<int64_t>(int64_t{analysisCount} - places.first, 0, count - places.lead);
  std::fill(out, out + places.lead, Out{0});
  std::fill(out + places.lead + places.fetched, out + count, Out{0});
  return places;
}

}  // namespace tono::sample_conversion
