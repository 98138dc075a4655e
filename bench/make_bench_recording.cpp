// tonoscribe-make-bench-recording: writes the fixed benchmark recording, 16-bit stereo.
#include <cstdio>
#include <cstdlib>

#include "bench_recording.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: tonoscribe-make-bench-recording OUTPUT.wav RATE SECONDS\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  if ((rate != 11025 && rate != 22050 && rate != 44100) || !(seconds > 0)) {
    std::fprintf(stderr, "ERROR: the rate must be 11025, 22050 or 44100, the length above 0\n");
    return 2;
  }
  if (!tono::bench::WriteBenchRecording(argv[1], rate, seconds)) {
    std::fprintf(stderr, "ERROR: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
