// SPDX-License-Identifier: GPL-3.0-or-later
// RecordingSpool: the recording that a Vamp host hands over block by block, kept as a 16-bit PCM
// WAV file in an unlinked temporary file, so that the classic reader can open it once the input
// has ended and the memory needed stays the same for any length.
//
// Two ways in, as for the files of the command line:
//   - float input that is exactly a 16-bit recording (every sample a multiple of 1/32768 within
//     -1 .. 32767/32768) at 11025, 22050 or 44100 Hz is taken back to its integers and spooled at
//     its own rate and channels: the classic reader converts it as it converts the WAV file the
//     host read, sample for sample;
//   - anything else goes through the decoding input's AnalysisStream (mixed, resampled to 22050
//     Hz, scaled) and is spooled as its 22050 Hz mono result, which the classic reader takes as
//     it is. The first sample that is no 16-bit value switches the spool over; the integers
//     spooled until then are read back into the stream first.
//
// Hosts fill the block after the end of the recording with silence. Frames of exact silence at
// the very end, up to the `padding` frames that Finish() is told of, are taken for that filling
// and dropped: they are held back as a count while they come and passed on once sound follows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decode/analysis_stream.h"

namespace tono::vamp {

class RecordingSpool {
 public:
  // A spool for `channels` channels at `sampleRate` samples per second, as Accepts() allows.
  RecordingSpool(int32_t sampleRate, int32_t channels);
  ~RecordingSpool();
  RecordingSpool(const RecordingSpool&) = delete;
  RecordingSpool& operator=(const RecordingSpool&) = delete;

  // Whether a stream of that rate (whole samples per second) and channel count can be spooled.
  static bool Accepts(float sampleRate, int64_t channels);

  // Appends `frames` frames given as one block per channel, full scale +-1.0.
  void Push(const float* const* channels, int64_t frames);
  // The input has ended: drops up to `padding` frames of silence from the end, completes the
  // header and returns a path under which the file can be opened, or "" when the spool failed
  // (the reason then is in failure()). No push may follow.
  std::string Finish(int64_t padding);

  // Whether the input goes the classic reader's way: so far every sample was a 16-bit value.
  bool classic() const { return stream_ == nullptr; }
  // Analysis samples (22050 per second) of what has been spooled; after Finish() all of them.
  int64_t AnalysisSamples() const;
  const std::string& failure() const { return failure_; }

 private:
  // One spool file: a 16-bit PCM WAV of `channels` at `rate`, its header written last.
  struct WavFile {
    bool Open(int32_t rate, int32_t channels, std::string& failure);
    void Write(const int16_t* samples, int64_t frames, std::string& failure);
    bool Complete(std::string& failure);
    ~WavFile();

    std::FILE* file = nullptr;
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t frames = 0;
  };

  // Hands on what the current block has gathered.
  void Flush();
  // Passes on `frames` frames of silence.
  void PassSilence(int64_t frames);
  void PushToStream(const float* interleaved, int64_t frames);
  // From integers to the stream: the spooled integers are read back into it.
  void SwitchToStream();

  int32_t sampleRate_;
  int32_t channels_;
  WavFile spool_;
  std::unique_ptr<AnalysisStream> stream_;  // none while the input is exactly 16-bit
  int64_t heldSilence_ = 0;  // silent frames after those passed on
  std::vector<int16_t> integers_;  // the current block's frames, while classic
  std::vector<float> floats_;      // the current block's frames, once streamed
  std::vector<int16_t> analysis_;  // the stream's output, on its way to the file
  std::string failure_;
};

}  // namespace tono::vamp
