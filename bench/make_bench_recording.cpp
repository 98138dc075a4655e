// tonoscribe-make-bench-recording: writes the fixed benchmark recording, 16-bit, mono or stereo.
#include <cstdio>
#include <cstdlib>

#include "bench_recording.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "Usage: tonoscribe-make-bench-recording OUTPUT.wav RATE CHANNELS SECONDS\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const int channels = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  if ((rate != 11025 && rate != 22050 && rate != 44100) || (channels != 1 && channels != 2) ||
      !(seconds > 0)) {
    std::fprintf(stderr,
                 "ERROR: the rate must be 11025, 22050 or 44100, the channels 1 or 2, the length "
                 "above 0\n");
    return 2;
  }
  if (!tono::bench::WriteBenchRecording(argv[1], rate, channels, seconds)) {
    std::fprintf(stderr, "ERROR: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
