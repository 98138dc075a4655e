// SPDX-License-Identifier: GPL-3.0-or-later
// WavSource: an open PCM WAV file and the 22050-per-second mono stream it gives.
//
// WavOpen() reads and tests the RIFF header, derives the frame counts and loads the sample data:
// whole when it holds at most 524288 bytes, otherwise through a 512 KiB window that WavFetch()
// moves as spans fall outside it. WavFetch() delivers any span of the analysis stream as signed
// 32-bit samples: stereo is mixed to mono, 8-bit samples are widened, 44100 Hz is halved and
// 11025 Hz doubled by midpoints. 24- and 32-bit samples are first reduced to their top 16 bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/analysis_source.h"
#include "base/byte_buffer.h"
#include "base/job_settings.h"

namespace tono {

// The header fields as read, in file order.
struct WavHeader {
  char riffTag[4];         // "RIFF"
  uint32_t riffSize;       // not used
  char waveFmtTag[8];      // "WAVEfmt "
  uint32_t fmtSize;        // F: size of the fmt chunk, 16 or more
  int16_t formatTag;       // 1 = PCM
  int16_t channels;        // 1 or 2
  int32_t sampleRate;      // samples per second
  int32_t byteRate;        // not used
  int16_t blockAlign;      // not used
  int16_t bitsPerSample;   // 8, 16, 24 or 32
  char chunkTag[4];        // tag of the chunk read last: "data" when accepted
  uint32_t chunkSize;      // its size: the data size in bytes
};

// The classic reader's message for a file that it cannot read as a WAV file.
inline constexpr const char* kWavNotRead = "WAV file was not read correctly.";

// What WavOpen() makes of a file.
enum class WavOpenResult : int32_t {
  kOpened = 0,
  kCannotOpen = 1,  // missing, unreadable, or a folder
  kRefused = 2,     // the header test refused it (WavHeaderResult)
};

// What the header test makes of a header.
enum class WavHeaderResult : int32_t {
  kAccepted = 0,
  kNotRiff = 1,
  kNotWaveFmt = 2,
  kNotPcm = 3,       // a format tag other than 1
  kBadChannels = 4,  // other than 1 or 2
  // No "data" chunk where one is expected (also a fmt chunk shorter than 16 bytes).
  kNoDataChunk = 5,
  // A sample width other than 8, 16, 24 or 32 bits, or more frames, analysis samples or header
  // bytes than 32-bit positions can count.
  kBadWidthOrLength = 6,
};

struct WavSource : AnalysisSource {
  static constexpr int32_t kWholeFileLimit = 524288;  // data bytes loaded whole; also the window
  static constexpr int32_t kWindowLead = 65536;       // a moved window opens this far before
  static constexpr int32_t kFirstBufferBytes = 2048;

  WavSource();
  ~WavSource() override;  // closes the file if it is open; the buffer and name go with the object
  WavSource(const WavSource&) = delete;
  WavSource& operator=(const WavSource&) = delete;

  // The source rates that WavFetch() converts: 11025, 22050 and 44100 Hz.
  static bool RateConverted(int32_t rate);
  // The analysis samples that `frames` frames at a converted `rate` give: as many at 22050 Hz,
  // half as many (rounded down) at 44100 Hz, and at 11025 Hz twice as many less the last two,
  // which the doubling has no next sample for. Negative for no frame at 11025 Hz (no tick).
  static int64_t AnalysisSamplesOf(int64_t frames, int32_t rate);

  // Opens and loads `path`. A read error of the stream ends the job with
  // "Can't read WAV file <path>.".
  WavOpenResult WavOpen(const char* path);
  // Reads and tests the header from the current file position and, when it is accepted, sets
  // the derived values.
  WavHeaderResult WavParseHeader();
  // Closes the file if it is still open and empties the read buffer.
  void WavClose();
  // Writes `count` analysis samples from position `start` as int32 at the start of `out`;
  // positions outside 0..analysisCount-1 give 0. Requires a rate of 11025, 22050 or 44100.
  // At 11025 Hz an odd `start` begins one position early, on a whole source frame.
  void WavFetch(ByteBuffer& out, int32_t start, int32_t count);

  // The analysis stream of an open source, read by WavTickReaders (audio/wav_tick_reader.h).
  int32_t AnalysisSamples() const override { return analysisCount; }
  std::unique_ptr<TickPass> BeginPass(int32_t samplesPerTick, int32_t ticks,
                                      int32_t spreadTicks) override;
  std::string InformationLine() const override;

  std::string name;              // path of the open file
  std::FILE* file = nullptr;     // open file; closed after a whole-file load
  WavHeader header{};
  int32_t dataOffset = 0;        // file position of the first data byte
  bool isOpen = false;
  int32_t frameCount = 0;        // sample frames in the data chunk
  int32_t analysisCount = 0;     // analysis samples at 22050 per second
  int32_t sampleRate = kAnalysisRate;
  int32_t channels = 0;
  int32_t bytesPerSample = 0;
  int32_t bytesPerFrame = 0;
  bool wholeInMemory = true;     // all data in readBuffer, file closed
  int32_t windowFrames = 0;      // frames that the window covers
  int32_t windowStart = 0;       // first frame held in readBuffer
  int64_t fileBytes = 0;         // length of the file when it was opened
  std::unique_ptr<ByteBuffer> readBuffer;

 private:
  // Loads the window that opens kWindowLead bytes before `firstFrame`.
  void MoveWindow(int64_t firstFrame);
};

}  // namespace tono
