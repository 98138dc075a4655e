// The whole WAV pipeline on small inputs: WAV to MIDI (mode 1), or to MIDI, GS and ASCII files
// (mode 4), with settings from the first four bytes. Every job must end with its outputs
// consistent with its result, and a file that the reader accepts at a usable rate must convert.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/wav_source.h"
#include "fuzz_support.h"

namespace {

bool Convertible(const std::string& path) {
  tono::WavSource wav;
  if (wav.WavOpen(path.c_str()) != tono::WavOpenResult::kOpened) return false;
  return wav.sampleRate == 11025 || wav.sampleRate == 22050 || wav.sampleRate == 44100;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tono::fuzz::InitializePipeline();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tono::fuzz::FuzzPipeline(data, size, false, Convertible);
  return 0;
}
