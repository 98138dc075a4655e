// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace tono::bench {
namespace {

// Synthesises a test sound frame by frame and streams it to disk as a WAV file. The header goes
// out first, its sizes computed from the frame count, so the file is never rewound. Decaying
// voices, a steady bass and noise are summed into samples, gathered in a byte buffer and written
// in blocks. One seeded generator supplies notes and noise alike, so the order of its draws is
// part of the result.
constexpr int kVoices = 3;
constexpr double kNoteSeconds = 0.25;  // a voice moves on to its next note this often
constexpr double kBassSeconds = 1.0;
constexpr double kVoiceAmplitude = 6000;
constexpr double kBassAmplitude = 7000;
constexpr int32_t kNoiseAmplitude = 300;
constexpr double kDecayPerSecond = 3.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr std::size_t kFramesPerWrite = 65536;

// Deterministic pseudo-random numbers.
struct Random {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32. The shift drops the low bits, which repeat after
    // short periods and would show in the callers' remainders.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Equal temperament with note 45 at 440 Hz: note 24 gives about 130.8 Hz, note 0 about 32.7 Hz.
double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 45) / 12.0); }

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

std::vector<uint8_t> Header(int32_t sampleRate, int channels, int bytesPerSample,
                            uint32_t dataBytes) {
  std::vector<uint8_t> h;
  for (char c : std::string("RIFF")) h.push_back(static_cast<uint8_t>(c));
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36.
  PutU32(h, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
  PutU32(h, 16);
  PutU16(h, 1);  // PCM
  PutU16(h, static_cast<uint32_t>(channels));
  PutU32(h, static_cast<uint32_t>(sampleRate));
  PutU32(h, static_cast<uint32_t>(sampleRate * channels * bytesPerSample));
  PutU16(h, static_cast<uint32_t>(channels * bytesPerSample));
  PutU16(h, static_cast<uint32_t>(8 * bytesPerSample));
  for (char c : std::string("data")) h.push_back(static_cast<uint8_t>(c));
  PutU32(h, dataBytes);
  return h;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteBenchRecording(const std::string& path, int32_t sampleRate, int channels,
                         double seconds, int bits) {
  const int bytesPerSample = bits / 8;
  const auto frames = static_cast<std::size_t>(seconds * sampleRate);
  const auto dataBytes = static_cast<uint32_t>(frames * channels * bytesPerSample);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  const std::vector<uint8_t> header = Header(sampleRate, channels, bytesPerSample, dataBytes);
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return false;

  Random random{12345};
  double frequency[kVoices] = {};
  double phase[kVoices] = {};
  double bassFrequency = 0;
  double bassPhase = 0;
  // Both lengths are divisors below, so the rate must be at least 4 for a note to last one frame.
  const auto noteFrames = static_cast<std::size_t>(kNoteSeconds * sampleRate);
  const auto bassFrames = static_cast<std::size_t>(kBassSeconds * sampleRate);
  std::vector<uint8_t> out;
  out.reserve(kFramesPerWrite * channels * bytesPerSample);
  for (std::size_t f = 0; f < frames; ++f) {
    // Each voice starts its next note at its own offset within the note length.
    for (int v = 0; v < kVoices; ++v) {
      // At 44100 Hz a note has 11025 frames, so voice 1 starts at frame 7350 and voice 2 at 3675;
      // until then their frequency of 0 keeps them silent.
      if ((f + v * noteFrames / kVoices) % noteFrames == 0) {
        frequency[v] = NoteFrequency(24 + static_cast<int>(random.Next() % 48));  // C3 .. H6
      }
    }
    if (f % bassFrames == 0) bassFrequency = NoteFrequency(static_cast<int>(random.Next() % 24));
    double value = 0;
    for (int v = 0; v < kVoices; ++v) {
      const double age = static_cast<double>((f + v * noteFrames / kVoices) % noteFrames) /
                         sampleRate;
      // Adding up the phase keeps the sine's angle continuous when the frequency changes.
      phase[v] += kTwoPi * frequency[v] / sampleRate;
      value += kVoiceAmplitude * std::exp(-kDecayPerSecond * age) * std::sin(phase[v]);
    }
    bassPhase += kTwoPi * bassFrequency / sampleRate;
    value += kBassAmplitude * std::sin(bassPhase);
    for (int c = 0; c < channels; ++c) {
      // Drawn per channel, from -300 to 300, so stereo channels differ only in noise.
      const int32_t noise =
          static_cast<int32_t>(random.Next() % (2 * kNoiseAmplitude + 1)) - kNoiseAmplitude;
      const int32_t sample = std::clamp(static_cast<int32_t>(value) + noise, -32768, 32767);
      // Little-endian order puts the extra low byte first, which multiplies the sample by 256.
      if (bytesPerSample == 3) out.push_back(0);
      PutU16(out, static_cast<uint32_t>(sample));
    }
    if (out.size() >= kFramesPerWrite * channels * bytesPerSample || f + 1 == frames) {
      if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) return false;
      out.clear();
    }
  }
  // Closing by hand reports a failed final flush, which the deleter would ignore.
  return std::fclose(file.release()) == 0;
}

}  // namespace tono::bench
