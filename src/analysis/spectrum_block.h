// SPDX-License-Identifier: GPL-3.0-or-later
// SpectrumBlock: a run of consecutive ticks of the fast spectrum computation, from the fetched
// samples to the sums that its ticks add to every frame.
//
// The ticks of a block are correlated and turned together, apart from the frame store, into
// the words they add to each frame; the store then takes each frame's words with one wrapping
// addition. Each contribution is truncated on its own before it is added, and addition modulo
// 2^32 does not depend on the order, so the frames end up with exactly the words of the plain
// computation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "analysis/frame_store.h"
#include "analysis/spectrum_kernels.h"
#include "audio/analysis_source.h"

namespace tono {

// The records of a memory store, which blocks write their own frames into directly.
struct BlockFrames {
  const FrameStore* store = nullptr;       // the store that holds them
  SpectrumFrame* records = nullptr;  // record g is frame g
  int32_t frameCount = 0;            // whole ticks of the recording
  int32_t samplesPerTick = 0;
  // Sensitivity levels that each frame's magnitudes are weighted by as it is finished
  // (WeighMagnitudes()), or none.
  const int32_t* levels = nullptr;
};

// Whether frame g holds every contribution once the ticks before `end` are added: no tick from
// `end` on reaches back to it, or there is none.
inline bool FrameComplete(int32_t g, int32_t end, int32_t reach, int32_t frameCount) {
  return g + reach < end || end == frameCount;
}

// Sets a frame's magnitudes from its sums, weighted by `levels` if there are any, then its
// peak note: the closing step of a frame. Returns the peak note's magnitude.
int32_t FinishFrame(const SpectrumKernels& kernels, SpectrumFrame& frame,
                    const int32_t* levels = nullptr);

// On cache lines of its own: the thread that fetches a block writes its counts while other threads
// compute the blocks beside it.
struct alignas(64) SpectrumBlock {
  // Room for `capacity` ticks of the kernels' tick length. Throws std::bad_alloc.
  SpectrumBlock(const SpectrumKernels& kernels, int32_t capacity);
  // Bytes that a block of `capacity` ticks holds, for a failure report.
  static int64_t Bytes(const SpectrumKernels& kernels, int32_t capacity);
  // Words of the scratch that Compute() turns the ticks of such a block in.
  static std::size_t TurnWords(const SpectrumKernels& kernels, int32_t capacity);

  // Fetches ticks first .. first + count - 1 with `reader`. A failed read keeps the ticks
  // before it, and the failure, which is raised when the block is applied.
  void Fetch(TickReader& reader, int32_t first, int32_t count);
  // Correlates and turns every tick, in `turned`, a scratch of TurnWords() words of the
  // calling thread. Without `own`, the rows hold what the ticks add to every frame they reach.
  // With it, the rows hold only the frames before firstTick, which earlier blocks add to as
  // well, and the block's own frames firstTick .. firstTick + tickCount - 1 are written whole
  // into `own`: their sums (no earlier tick reaches them), their position, and the magnitudes
  // and peak note of those that are complete (FrameComplete). Blocks write disjoint frames, so
  // several threads may do this at once.
  void Compute(const SpectrumKernels& kernels, uint32_t* turned, const BlockFrames* own = nullptr);
  // What the computed ticks add to `frame`, which lies in firstTick - reach ..
  // firstTick + tickCount - 1 (only firstTick - reach .. firstTick - 1 after a Compute() with
  // `own`; frames before 0 are never used): the row of its kFrameSumWords words, one of them,
  // or all of them added to a frame of the store with wrap-around.
  const uint32_t* Row(int32_t frame) const;
  uint32_t Word(int32_t frame, int32_t word) const;
  void AddTo(int32_t frame, SpectrumFrame& into) const;

  int32_t firstTick = 0;
  int32_t tickCount = 0;
  int32_t capacity = 0;
  int32_t tickStride = 0;
  int32_t reach = 0;
  // In the scratch of Compute(): per sum of a frame (kFrameSumWords of them) a run of
  // turnLength words, one per frame from firstTick - reach on.
  int32_t turnLength = 0;
  // capacity ticks of tickStride samples, zeros after each tick.
  std::unique_ptr<int16_t[]> samples;
  // What the ticks add to the frames from firstTick - reach on: a row of kFrameSumWords words
  // per frame.
  std::unique_ptr<uint32_t[]> rows;
  // With `own`: the largest magnitude of the frames that Compute() finished.
  int32_t largest = 0;
  // A failure while fetching the tick after the last one: raised when the block is applied.
  std::exception_ptr failure;
};

}  // namespace tono
