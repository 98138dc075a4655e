// SPDX-License-Identifier: GPL-3.0-or-later
// WavTickReader: reads runs of whole ticks of an open WavSource, one reader per thread.
//
// A pass that fetches every tick in order with WavSource::WavFetch() moves the source's one
// window at ticks that follow from the tick length alone, and when the file has shrunk since it
// was opened, the first move whose window reaches past the new end fails. Threads that each take
// their own runs of ticks cannot share that window. A tick reader only reads the source: the
// data held in memory, or just the bytes of the ticks asked for, by positioned reads that leave
// the source's FILE* alone. At each tick where the pass in order would move its window, it tests
// the file's length as that move would, so a shrunk file fails at the same tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/wav_source.h"

namespace tono {

// Where a pass over the ticks in order moves the source's window.
class WavWindowMoves {
 public:
  // The moves of WavFetch(buffer, t * samplesPerTick, samplesPerTick) for t = 0 .. ticks - 1,
  // from the source's window as it is now. None for a source held whole in memory.
  WavWindowMoves(const WavSource& source, int32_t samplesPerTick, int32_t ticks);

  struct Move {
    int32_t tick;     // the fetch of this tick moves the window
    int64_t fileEnd;  // and reads the file up to this byte offset
  };
  const std::vector<Move>& moves() const { return moves_; }

 private:
  std::vector<Move> moves_;
};

class WavTickReader : public TickReader {
 public:
  // For an open source (WavOpen() returned kOpened) and ticks of `samplesPerTick` samples, with the
  // window moves of a pass over them. The source and the moves are only read and must outlive
  // the reader; many readers may read one source on different threads at once.
  WavTickReader(const WavSource& source, const WavWindowMoves& moves, int32_t samplesPerTick);

  // Writes ticks first .. first + count - 1, whole ticks inside the stream, tick t's samples at
  // out + (t - first) * stride: the values that WavFetch() gives for the tick, as int16_t, which
  // holds every one of them. `fetched` counts the ticks written so far. A file that has shrunk
  // since it was opened (found at the tick where the pass in order finds it), or a read error,
  // ends the job with "Can't read WAV file <path>.", the ticks before that one written.
  void Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
             int32_t& fetched) override;

 private:
  const WavSource& source_;
  const WavWindowMoves& moves_;
  int fd_ = -1;               // the source's file; -1 when all data is in memory
  int64_t tickFrames_ = 0;    // source frames that one tick's samples may come from
  int32_t ticksPerRead_ = 1;  // ticks whose bytes one read brings
  // The bytes of those ticks (windowed sources), left uninitialised until the thread that reads
  // with the reader fills them.
  std::unique_ptr<uint8_t[]> bytes_;
};

// A pass of WavSource::BeginPass(): the window moves, shared by its readers.
class WavTickPass : public TickPass {
 public:
  WavTickPass(const WavSource& source, int32_t samplesPerTick, int32_t ticks)
      : source_(source), samplesPerTick_(samplesPerTick), moves_(source, samplesPerTick, ticks) {}
  std::unique_ptr<TickReader> NewReader() override {
    return std::make_unique<WavTickReader>(source_, moves_, samplesPerTick_);
  }

 private:
  const WavSource& source_;
  int32_t samplesPerTick_;
  WavWindowMoves moves_;
};

}  // namespace tono
