// SPDX-License-Identifier: GPL-3.0-or-later
// FfmpegFile: the first audio stream of a file that FFmpeg's libraries read (M4A with AAC or
// ALAC, WMA, MP3, AAC, the sound track of MP4, MOV, MKV and WebM videos), decoded to float
// frames.
//
// Only these containers are probed, and only local files are opened: a name is never taken for
// an address. The decoder runs on the caller's thread; FFmpeg's own log is silenced, every
// failure comes back as FFmpeg's reason in a sentence without its final full stop. The encoder's
// delay and padding that the container states are taken off (gapless MP3 and AAC); an MP3 file
// that states none loses the usual 1105 frames at its start, so that its sound is where the
// original's was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/sound_decoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace tono {

class FfmpegFile : public SoundDecoder {
 public:
  FfmpegFile();
  ~FfmpegFile() override;

  // Opens `path`; false with the reason in `problem` when it cannot. `recognised` tells whether
  // FFmpeg took the file for one of its containers, so that its reason is the one to give.
  bool Open(const char* path, std::string& problem, bool& recognised);

  int64_t Read(float* into, int64_t frames) override;
  std::string Problem() const override { return problem_; }

 private:
  bool Reopen(std::string& problem) override;
  bool OpenPath(std::string& problem, bool& recognised);
  // Opens the decoder of the first audio stream; false with the reason in `problem`.
  bool OpenStream(std::string& problem);
  void Close();
  // Decodes the next frame of sound into pending_; false at the end of the stream or on a
  // failure, which problem_ then tells.
  bool DecodeFrame();
  // The next packet of the stream sent to the decoder, or the end; false on a failure.
  bool SendPacket();
  // Appends the decoded frame_ to pending_, interleaved; false if its layout changed.
  bool TakeFrame();
  // How far the stream was decoded, "12.34 s".
  std::string DecodedTime() const;
  // Sets problem_ for FFmpeg's `error` in the middle of the stream.
  void Failed(int error);

  std::string path_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  std::vector<float> pending_;   // decoded samples not read yet, interleaved
  std::size_t pendingAt_ = 0;    // the first of them
  bool flushed_ = false;         // the end was sent to the decoder
  bool ended_ = false;           // the decoder has given its last frame
  int64_t decoded_ = 0;          // frames decoded since the start
  bool first_ = true;            // no packet of the stream was sent yet
  int64_t skip_ = 0;             // frames still to be left out at the start
  std::string problem_;
};

// The name of the container that FFmpeg's probe firmly takes `path` for, when it is one of those
// that FfmpegFile reads ("QuickTime / MOV", "MP2/3 (MPEG audio layer 2/3)", ...); nullptr for
// every other file.
const char* ProbedContainer(const char* path);

// An FfmpegFile of `path`, opened; nullptr with FFmpeg's reason in `problem` when it cannot.
std::unique_ptr<SoundDecoder> OpenFfmpegDecoder(const char* path, std::string& problem);

}  // namespace tono
