// SPDX-License-Identifier: GPL-3.0-or-later
// The whole GS pipeline on small inputs: GS file to MIDI (mode 5), or to an ASCII dump
// (mode 6), with settings from the first four bytes. Every job must end with its outputs
// consistent with its result, and a file that the reader accepts must convert.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "spectrum_files/gs_file.h"

namespace {

bool Readable(const std::string& path) {
  tono::Spectrum spectrum;
  return tono::ReadGsFile(spectrum, path.c_str()) == tono::GsReadResult::kRead;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tono::fuzz::InitializePipeline();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tono::fuzz::FuzzPipeline(data, size, tono::fuzz::PipelineInput::kGs, Readable);
  return 0;
}
