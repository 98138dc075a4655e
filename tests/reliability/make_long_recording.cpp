// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a long recording for the bounded-memory run: a slow tune, streamed a second at a time.
//
//   make_long_recording PATH MINUTES [RATE BITS CHANNELS]     (default 44100 16 2)
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "long_recording.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr, "usage: make_long_recording PATH MINUTES [RATE BITS CHANNELS]\n");
    return 2;
  }
  tono::testing::WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  if (argc == 6) {
    layout.sampleRate = std::atoi(argv[3]);
    layout.bitsPerSample = static_cast<int16_t>(std::atoi(argv[4]));
    layout.channels = static_cast<int16_t>(std::atoi(argv[5]));
  }
  try {
    tono::testing::WriteLongRecording(argv[1], layout, 60 * std::atoll(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_long_recording: %s\n", e.what());
    return 1;
  }
  return 0;
}
