// SPDX-License-Identifier: GPL-3.0-or-later
// The refined analysis on small inputs: WAV to MIDI (mode 1) with settings from the first four
// bytes (those that choose more outputs have none: the refined analysis writes MIDI files only).
// Every job must end with its outputs consistent with its result, and a file that the reader
// accepts at a usable rate must convert.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tono::fuzz::InitializePipeline();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tono::fuzz::FuzzPipeline(data, size, tono::fuzz::PipelineInput::kWavRefined,
                           tono::fuzz::WavConvertible);
  return 0;
}
