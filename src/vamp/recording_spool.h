// RecordingSpool: the recording that a Vamp host hands over block by block, kept as a 16-bit PCM
// WAV file in an unlinked temporary file, so that the classic reader can open it once the input
// has ended and the memory needed stays the same for any length.
//
// Float input that is exactly a 16-bit recording (every sample a multiple of 1/32768 within
// -1 .. 32767/32768) at 11025, 22050 or 44100 Hz, mono or stereo, is taken back to its integers
// and spooled at its own rate and channels: the classic reader then converts it as it converts
// the WAV file the host read, sample for sample. Other samples at those rates are rounded to the
// nearest 16-bit value.
//
// Hosts fill the block after the end of the recording with silence. Frames of exact silence at
// the very end, up to the `padding` frames that Finish() is told of, are taken for that filling
// and dropped: they are held back as a count while they come and written once sound follows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tono::vamp {

class RecordingSpool {
 public:
  // A spool for `channels` channels at `sampleRate` samples per second. Call Accepts() first.
  RecordingSpool(int32_t sampleRate, int32_t channels);
  ~RecordingSpool();
  RecordingSpool(const RecordingSpool&) = delete;
  RecordingSpool& operator=(const RecordingSpool&) = delete;

  // Whether a stream of that rate and channel count can be spooled.
  static bool Accepts(float sampleRate, int64_t channels);

  // Appends `frames` frames given as one block per channel, full scale +-1.0.
  void Push(const float* const* channels, int64_t frames);
  // The input has ended: drops up to `padding` frames of silence from the end, completes the
  // header and returns a path under which the file can be opened, or "" when the temporary file
  // could not be made or written (the reason then is in failure()).
  std::string Finish(int64_t padding);

  int64_t frames() const { return written_ + heldSilence_; }  // frames pushed so far
  const std::string& failure() const { return failure_; }

 private:
  void WriteSilence(int64_t frames);
  void WriteFrames(const int16_t* samples, int64_t frames);

  int32_t sampleRate_;
  int32_t channels_;
  std::FILE* file_ = nullptr;
  int64_t written_ = 0;      // frames in the file
  int64_t heldSilence_ = 0;  // silent frames after those, not written yet
  std::vector<int16_t> block_;
  std::string failure_;
};

}  // namespace tono::vamp
