// SpectrumBlock: a run of consecutive ticks of the fast spectrum computation, from the fetched
// samples to the sums that its ticks add to every frame.
//
// The ticks of a block are correlated and turned together, apart from the frame store, into
// rows of words per frame; the store then takes each row with one wrapping addition. Each
// contribution is truncated on its own before it is added, and addition modulo 2^32 does not
// depend on the order, so the frames end up with exactly the words of the plain computation.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "analysis/spectrum_kernels.h"
#include "job/byte_buffer.h"

namespace tono {

struct SpectrumBlock {
  // Room for `capacity` ticks of the kernels' tick length. Throws std::bad_alloc.
  SpectrumBlock(const SpectrumKernels& kernels, int32_t capacity);
  // Bytes that a block of `capacity` ticks holds, for a failure report.
  static int64_t Bytes(const SpectrumKernels& kernels, int32_t capacity);

  // Empties the block; its ticks will begin at `tick`.
  void Start(int32_t tick);
  // Appends the next tick from the samplesPerTick int32 samples at the start of `fetched`. A
  // tick whose samples leave the 16-bit scale is correlated at once with Correlate(); that may
  // allocate, and ends the job through FailAlloc() when memory runs out.
  void AddTick(ByteBuffer& fetched, const NoteTables& tables);
  // The sums of tick t through Correlate(), from the int32 samples of `fetched`.
  void CorrelateWide(ByteBuffer& fetched, const NoteTables& tables, int32_t t);
  // Correlates and turns every tick into the rows.
  void Compute(const SpectrumKernels& kernels);
  // The kFrameSumWords words that the ticks add to `frame`, which lies in
  // firstTick - reach .. firstTick + tickCount - 1 (rows before frame 0 are never used).
  const uint32_t* Row(int32_t frame) const;

  int32_t firstTick = 0;
  int32_t tickCount = 0;
  int32_t capacity = 0;
  int32_t tickStride = 0;
  int32_t reach = 0;
  std::vector<int16_t> samples;    // capacity ticks of tickStride samples, zeros after each tick
  std::vector<uint32_t> rows;      // reach + capacity rows of kFrameSumWords words
  std::vector<uint8_t> wide;       // per tick: sums already in wideSums
  std::vector<NoteSums> wideSums;  // kNoteCount per tick, allocated when a tick is wide
  // A failure while fetching the tick after the last one: raised when the block is applied.
  std::exception_ptr failure;
};

}  // namespace tono
