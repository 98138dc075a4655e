// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/sound_decoder_choice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "decode/ffmpeg_module.h"
#include "decode/sound_file.h"

namespace tono {
namespace {

constexpr const char* kNotRecognised = "Format not recognised";

// libsndfile takes a file for MPEG audio by its name's extension, an ID3 tag or a frame sync at
// its start, and hands it to a decoder that writes notes of its own to standard error.
bool LibsndfileTakesForMpeg(const char* path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp3") return true;
  unsigned char head[3] = {};
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got == 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
  return got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

}  // namespace

std::unique_ptr<SoundDecoder> OpenSoundDecoder(const char* path, std::string& problem) {
  // libsndfile calls an empty file one that "does not exist or is not a regular file".
  struct stat status {};
  if (stat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
    problem = "the file is empty";
    return nullptr;
  }
  // FFmpeg takes its containers, and every file that libsndfile would decode as MPEG.
  std::string moduleProblem;
  const FfmpegModule* ffmpeg = LoadFfmpegModule(moduleProblem);
  const bool mpeg = LibsndfileTakesForMpeg(path);
  if ((ffmpeg != nullptr && ffmpeg->probedContainer(path) != nullptr) || mpeg) {
    if (ffmpeg == nullptr) {
      problem = moduleProblem;
      return nullptr;
    }
    bool recognised = false;
    if (auto decoder = ffmpeg->open(path, problem, recognised)) return decoder;
    // In the words libsndfile has for a file of no known format.
    if (!recognised && std::filesystem::is_regular_file(path)) problem = kNotRecognised;
    return nullptr;
  }
  auto file = std::make_unique<SoundFile>();
  std::string sndfileProblem;
  if (file->Open(path, sndfileProblem) && !file->mpeg()) return file;
  file.reset();
  // What the probe left and libsndfile refused, e.g. a stream that starts after some garbage,
  // if FFmpeg reads it; else libsndfile's reason.
  if (ffmpeg == nullptr) {
    // The file may be one that only FFmpeg reads: both reasons are told.
    problem = sndfileProblem.empty() ? moduleProblem : sndfileProblem + "; " + moduleProblem;
    return nullptr;
  }
  std::string ffmpegProblem;
  bool recognised = false;
  if (auto decoder = ffmpeg->open(path, ffmpegProblem, recognised)) return decoder;
  problem = sndfileProblem.empty() ? ffmpegProblem : sndfileProblem;
  return nullptr;
}

}  // namespace tono
