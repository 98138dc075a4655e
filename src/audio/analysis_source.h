// SPDX-License-Identifier: GPL-3.0-or-later
// The seam through which the analysis takes its samples: the analysis stream of a recording,
// mono at 22050 samples per second, every value on the scale of a 16-bit recording
// (-32768..32767), read in runs of whole ticks.
//
// Two inputs serve it, and the job chooses between them when it opens the recording
// (ConversionJob::StepReadWav in job/pipeline.cpp):
//   - WavSource (audio/wav_source.h), the classic reader: PCM WAV files at 11025, 22050 or
//     44100 Hz, converted by its fixed integer rules, any tick read at any time straight from
//     the file's bytes (WavTickReader);
//   - DecodedSource (decode/decoded_source.h), everything else that libsndfile or FFmpeg
//     reads: decoded, mixed, resampled and scaled in order (AnalysisStream) by a thread of the
//     pass that runs ahead of the ticks asked for, a few blocks kept for the readers behind. It is a library of
//     its own, beside the engine, that a front end hands to its jobs as a RecordingDecoder; the
//     desktop program hands none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tono {

// Reads runs of ticks of one pass, on one thread.
class TickReader {
 public:
  explicit TickReader(int32_t samplesPerTick) : samplesPerTick_(samplesPerTick) {}
  virtual ~TickReader() = default;
  TickReader(const TickReader&) = delete;
  TickReader& operator=(const TickReader&) = delete;

  // Writes ticks first .. first + count - 1, whole ticks inside the stream, tick t's samples at
  // out + (t - first) * stride. `fetched` counts the ticks written so far: when the recording
  // cannot be read (JobFail with a message that names the file), the ticks before the failing
  // one are written.
  virtual void Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
                     int32_t& fetched) = 0;
  int32_t samplesPerTick() const { return samplesPerTick_; }

 private:
  int32_t samplesPerTick_;
};

// One pass over the ticks of a recording, shared by the readers of its threads.
class TickPass {
 public:
  virtual ~TickPass() = default;
  // A reader for one thread; many readers of one pass may fetch at once. The pass outlives them.
  virtual std::unique_ptr<TickReader> NewReader() = 0;
};

class AnalysisSource {
 public:
  virtual ~AnalysisSource() = default;

  // Samples of the analysis stream.
  virtual int32_t AnalysisSamples() const = 0;
  // A pass over ticks 0 .. ticks - 1 of `samplesPerTick` samples. `spreadTicks` says how the
  // readers move: no run fetched ends more than spreadTicks ticks after the first tick of the
  // earliest run not fetched yet. A decoding source keeps that many ticks behind its newest;
  // runs further back are still read, only slower. One pass at a time; the source outlives it.
  virtual std::unique_ptr<TickPass> BeginPass(int32_t samplesPerTick, int32_t ticks,
                                              int32_t spreadTicks) = 0;
  // The information line: "WAV name:%s Length: %.2fs Freq: %d Channels: %d  %dBit\n" with the
  // source's own name, length, rate, channels and sample width.
  virtual std::string InformationLine() const = 0;
};

// The information line of a recording of `frames` frames at `rate`.
std::string InformationLine(const std::string& name, int64_t frames, int32_t rate,
                            int32_t channels, int32_t bits);

// Opens a recording that the classic reader refuses, for the analysis. Ends the job (JobFail)
// with one line that names the file and says what is wrong when it cannot.
using RecordingDecoder = std::unique_ptr<AnalysisSource> (*)(const char* path);

}  // namespace tono
