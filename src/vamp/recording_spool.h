// SPDX-License-Identifier: GPL-3.0-or-later
// RecordingSpool: the recording that a Vamp host hands over block by block, kept as a 16-bit PCM
// WAV file in an unlinked temporary file, so that the classic reader can open it once the input
// has ended and the memory needed stays the same for any length.
//
// Two ways in, as for the files of the command line:
//   - float input that is exactly a 16-bit recording (every sample a multiple of 1/32768 within
//     -1 .. 32767/32768) of 1 or 2 channels at 11025, 22050 or 44100 Hz is taken back to its
//     integers and spooled at its own rate and channels: the classic reader converts it as it
//     converts the WAV file the host read, sample for sample;
//   - anything else goes through the decoding input's AnalysisStream (every channel mixed by
//     its mean, resampled to 22050 Hz, scaled) and is spooled as its 22050 Hz mono result, which
//     the classic reader takes as it is. The first sample that is no 16-bit value switches the
//     spool over, and so does a recording longer than a WAV file of its own rate and channels
//     can hold (over 6.7 hours of 44100 Hz stereo), as the command line decodes such a file; the
//     integers spooled until then are read back into the stream first.
//
// The file has no name and lies in the folder that TMPDIR names (base/temporary_file.h); one
// that cannot be made fails the spool at once.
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
  // What the data chunk of a WAV file can hold: its size is counted in 32 bits.
  static constexpr int64_t kLargestWavData = int64_t{0xFFFFFFFF} - 44;

  // A spool for `channels` channels at `sampleRate` samples per second, as Refusal() allows;
  // `largestData` bytes of samples at most in its file.
  RecordingSpool(int32_t sampleRate, int32_t channels, int64_t largestData = kLargestWavData);
  ~RecordingSpool();
  RecordingSpool(const RecordingSpool&) = delete;
  RecordingSpool& operator=(const RecordingSpool&) = delete;

  // Why a stream of that rate and channel count cannot be spooled; "" when it can (whole
  // samples per second, at a rate that the classic reader or the decoding input takes).
  static std::string Refusal(float sampleRate, int64_t channels);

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
    // Whether `count` more frames fit.
    bool Holds(int64_t count) const;
    void Write(const int16_t* samples, int64_t frames, std::string& failure);
    bool Complete(std::string& failure);
    ~WavFile();

    std::FILE* file = nullptr;
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t frames = 0;
    int64_t largestData = kLargestWavData;
  };

  // Hands on what the current block has gathered.
  void Flush();
  // Passes on `frames` frames of silence.
  void PassSilence(int64_t frames);
  // Spools 16-bit frames: as they are while classic, else through the stream.
  void WriteIntegers(const int16_t* samples, int64_t frames);
  void PushToStream(const float* interleaved, int64_t frames);
  // From integers to the stream: the spooled integers are read back into it. What the current
  // block has gathered must have been handed on.
  void SwitchToStream();

  int32_t sampleRate_;
  int32_t channels_;
  WavFile spool_;
  std::unique_ptr<AnalysisStream> stream_;  // none while the input is exactly 16-bit
  int64_t heldSilence_ = 0;  // silent frames after those passed on
  std::vector<int16_t> integers_;  // the current block's frames, while classic
  std::vector<float> floats_;      // the current block's frames, once streamed
  std::vector<int16_t> analysis_;  // the stream's output, on its way to the file
  std::vector<int16_t> silentIntegers_;  // a run of silence, as made when first needed
  std::vector<float> silentFloats_;
  std::vector<float> widened_;  // integers on their way to the stream
  std::string failure_;
};

}  // namespace tono::vamp
