// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg decoder as a module of its own, tonoscribe-ffmpeg.so, opened the first time a file
// needs it. FFmpeg's libraries bring about a hundred shared libraries with them (codecs and what
// those depend on); linked into tonoscribe-cli, loading them cost every start some 20 ms and
// 20 MiB, also the starts that read a WAV or GS file and never decode anything.
#pragma once

#include <memory>
#include <string>

#include "decode/sound_decoder.h"

namespace tono {

// What the module offers: FfmpegFile's probe and its opening (ffmpeg_file.h).
struct FfmpegModule {
  // The container that FFmpeg's probe firmly takes `path` for, or nullptr.
  const char* (*probedContainer)(const char* path);
  // An opened decoder, or nullptr with the reason in `problem`; `recognised` tells whether FFmpeg
  // took the file for one of its containers.
  std::unique_ptr<SoundDecoder> (*open)(const char* path, std::string& problem, bool& recognised);
};

// The module, loaded on the first call and kept until the process ends; nullptr with the reason
// in `problem` when it cannot be loaded. Safe to call from several threads.
const FfmpegModule* LoadFfmpegModule(std::string& problem);

// The name of the one function that the module exports, returning its FfmpegModule.
inline constexpr const char* kFfmpegModuleEntry = "tonoscribe_ffmpeg_module";

}  // namespace tono
