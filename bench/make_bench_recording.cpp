// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe-make-bench-recording: writes the fixed benchmark recording, 16- or 24-bit, mono or
// stereo, at any rate the command line reads (the classic reader's three, or others that it
// decodes).
#include <cstdio>
#include <cstdlib>

#include "bench_recording.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "Usage: tonoscribe-make-bench-recording OUTPUT.wav RATE CHANNELS SECONDS "
                 "[BITS]\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const int channels = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  const int bits = argc == 6 ? std::atoi(argv[5]) : 16;
  if (rate < 8000 || rate > 384000 || (channels != 1 && channels != 2) || !(seconds > 0) ||
      (bits != 16 && bits != 24)) {
    std::fprintf(stderr,
                 "ERROR: the rate must be 8000 to 384000, the channels 1 or 2, the length above "
                 "0, the bits 16 or 24\n");
    return 2;
  }
  if (!tono::bench::WriteBenchRecording(argv[1], rate, channels, seconds, bits)) {
    std::fprintf(stderr, "ERROR: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
