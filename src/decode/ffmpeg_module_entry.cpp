// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of tonoscribe-ffmpeg.so: FfmpegFile behind the FfmpegModule table.
#include "decode/ffmpeg_file.h"
#include "decode/ffmpeg_module.h"

namespace {

std::unique_ptr<tono::SoundDecoder> OpenFfmpegFile(const char* path, std::string& problem,
                                                   bool& recognised) {
  auto file = std::make_unique<tono::FfmpegFile>();
  if (!file->Open(path, problem, recognised)) return nullptr;
  return file;
}

constexpr tono::FfmpegModule kModule{tono::ProbedContainer, OpenFfmpegFile};

}  // namespace

// C linkage keeps the name unmangled, so that dlsym finds it by the string in kFfmpegModuleEntry;
// the two must stay the same.
extern "C" __attribute__((visibility("default"))) const tono::FfmpegModule*
tonoscribe_ffmpeg_module() {
  // The table has static storage: the pointer stays valid while the module is loaded.
  return &kModule;
}
