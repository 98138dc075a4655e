// SPDX-License-Identifier: GPL-3.0-or-later
// Generated sounds for the refined analysis: tones of several partials, chords, noise, clicks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "wav_writer.h"

namespace tono::testing {

inline double KeyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// A tone of `key` with partials of the given amplitudes (the first is the fundamental).
inline std::vector<Tone> Partials(int key, double start, double length,
                                  const std::vector<double>& amplitudes) {
  std::vector<Tone> tones;
  for (size_t h = 0; h < amplitudes.size(); ++h) {
    const double f = KeyHz(key) * static_cast<double>(h + 1);
    if (f < 10000.0) tones.push_back({f, amplitudes[h], start, length});
  }
  return tones;
}

// A sawtooth-like tone: six partials falling as 1/h, `peak` the fundamental's amplitude.
inline std::vector<Tone> SixPartials(int key, double start, double length, double peak = 6000) {
  return Partials(key, start, length,
                  {peak, peak / 2, peak / 3, peak / 4, peak / 5, peak / 6});
}

inline std::vector<Tone> Joined(std::vector<std::vector<Tone>> parts) {
  std::vector<Tone> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The analysis stream of `tones` (22050 per second, 16-bit scale) as floats.
inline std::vector<float> Stream(const std::vector<Tone>& tones, double seconds) {
  const std::vector<int32_t> s = SynthesizeTones(tones, 22050, seconds, 1, 16);
  return std::vector<float>(s.begin(), s.end());
}

// A struck tone: partials that decay with time constant `decay` seconds from each strike.
inline void AddStruck(std::vector<float>& x, int key, double start, double length,
                      const std::vector<double>& amplitudes, double decay) {
  const size_t first = static_cast<size_t>(start * 22050);
  const size_t end = std::min(x.size(), static_cast<size_t>((start + length) * 22050));
  for (size_t i = first; i < end; ++i) {
    const double t = static_cast<double>(i - first) / 22050.0;
    double v = 0.0;
    for (size_t h = 0; h < amplitudes.size(); ++h) {
      v += amplitudes[h] * std::sin(2.0 * M_PI * KeyHz(key) * static_cast<double>(h + 1) * t);
    }
    x[i] += static_cast<float>(v * std::exp(-t / decay));
  }
}

// Deterministic white noise of the given peak (a linear congruential generator).
inline void AddNoise(std::vector<float>& x, double start, double length, double peak,
                     uint32_t seed = 12345) {
  const size_t first = static_cast<size_t>(start * 22050);
  const size_t end = std::min(x.size(), static_cast<size_t>((start + length) * 22050));
  for (size_t i = first; i < end; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] += static_cast<float>(peak * ((seed >> 8) / 8388608.0 - 1.0));
  }
}

}  // namespace tono::testing
