// WavSpanReader: reads spans of an open WavSource's analysis stream, one reader per thread.
//
// WavSource::WavFetch() moves the source's single window and reads through its FILE*, so only
// one thread can use it. A WavSpanReader only reads the source: the whole data in memory, or the
// file through a window of its own filled by positioned reads, which leave the FILE* position
// alone. Many readers may therefore read one source on different threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/wav_source.h"
#include "job/byte_buffer.h"

namespace tono {

class WavSpanReader {
 public:
  // Bytes that the window of a reader of a windowed source holds: as many as the source's own.
  static constexpr int32_t kWindowBytes = WavSource::kWholeFileLimit;

  // For an open source (WavOpen() returned 0). The source is only read, never changed, and must
  // stay open and outlive the reader.
  explicit WavSpanReader(const WavSource& source);
  WavSpanReader(const WavSpanReader&) = delete;
  WavSpanReader& operator=(const WavSpanReader&) = delete;

  // Writes `count` analysis samples from position `start` to `out`: the values that
  // WavFetch(buffer, start, count) gives, as int16_t, which holds every one of them. Positions
  // outside 0..analysisCount-1 give 0; at 11025 Hz an odd `start` begins one position early.
  // A file that has shrunk since it was opened, or a read error, ends the job with
  // "Can't read WAV file <path>.".
  void Fetch(int32_t start, int32_t count, int16_t* out);

 private:
  // Fills the window with the frames from `firstFrame` on, as many as it holds and the file has.
  void Load(int64_t firstFrame);

  const WavSource& source_;
  int fd_ = -1;                         // the source's file; -1 when all data is in memory
  std::unique_ptr<ByteBuffer> window_;  // windowed sources only
  int64_t windowStart_ = 0;             // first frame held in the window
  int64_t windowHeld_ = 0;              // frames held, 0 before the first load
};

}  // namespace tono
