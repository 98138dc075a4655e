// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/spectrum_block.h"

#include "analysis/corrections.h"
#include "analysis/spectrum_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace tono {
namespace {

// Ticks correlated and turned together, while their sums are in the cache.
constexpr int32_t kCorrelatedTogether = kMaxTurnTicks;
// Words from one frame record to the next.
constexpr int32_t kFrameWords = sizeof(SpectrumFrame) / sizeof(int32_t);

}  // namespace

// The buffers are left uninitialised: every part is written before it is read, and untouched
// memory costs nothing until the thread that fills it first uses it, which is the thread that
// computes the block.
SpectrumBlock::SpectrumBlock(const SpectrumKernels& kernels, int32_t ticks)
    : capacity(ticks),
      tickStride(kernels.tickStride()),
      reach(kernels.reach()),
      turnLength(reach + capacity + kTurnPadding),
      samples(new int16_t[static_cast<std::size_t>(capacity) * tickStride]),
      rows(new uint32_t[static_cast<std::size_t>(reach + capacity) * kFrameSumWords]) {}

int64_t SpectrumBlock::Bytes(const SpectrumKernels& kernels, int32_t ticks) {
  return int64_t{ticks} * kernels.tickStride() * 2 +
         int64_t{kernels.reach() + ticks} * kFrameSumWords * 4;
}

std::size_t SpectrumBlock::TurnWords(const SpectrumKernels& kernels, int32_t ticks) {
  return static_cast<std::size_t>(kernels.reach() + ticks + kTurnPadding) * kFrameSumWords;
}

void SpectrumBlock::Fetch(TickReader& reader, int32_t first, int32_t count) {
  const int32_t spt = reader.samplesPerTick();
  firstTick = first;
  tickCount = 0;
  failure = nullptr;
  try {
    reader.Fetch(first, count, samples.get(), tickStride, tickCount);
  } catch (...) {
    failure = std::current_exception();
  }
  // The kernels run over whole vectors: zeros after each tick's samples.
  for (int32_t t = 0; t < tickCount; ++t) {
    int16_t* x = samples.get() + static_cast<std::size_t>(t) * tickStride;
    std::fill(x + spt, x + tickStride, int16_t{0});
  }
}

int32_t FinishFrame(const SpectrumKernels& kernels, SpectrumFrame& frame, const int32_t* levels) {
  kernels.Magnitudes(frame);
  if (levels != nullptr) WeighMagnitudes(frame, levels);
  return frame.magnitude[FindPeakNote(frame)];
}

void SpectrumBlock::Compute(const SpectrumKernels& kernels, uint32_t* turned,
                            const BlockFrames* own) {
  std::fill(turned, turned + TurnWords(kernels, capacity), 0u);
  NoteSums sums[kNoteCount * kCorrelatedTogether];
  for (int32_t t0 = 0; t0 < tickCount; t0 += kCorrelatedTogether) {
    const int32_t count = std::min(kCorrelatedTogether, tickCount - t0);
    kernels.Correlate(samples.get() + static_cast<std::size_t>(t0) * tickStride, count, sums);
    // No tick after the last: its places in the sums are zeros, which the turns add nothing of.
    if (count < kCorrelatedTogether) {
      for (int i = 0; i < kNoteCount; ++i) {
        std::fill(sums + i * kCorrelatedTogether + count, sums + (i + 1) * kCorrelatedTogether,
                  NoteSums{});
      }
    }
    kernels.Turn(sums, count, turned, turnLength, reach + t0);
  }
  // One row per frame, as the store takes them: done here, on the thread that computes, so
  // that the thread applying the block only adds rows.
  if (own == nullptr) {
    kernels.GatherRows(turned, turnLength, reach + tickCount, rows.get());
    return;
  }
  kernels.GatherRows(turned, turnLength, reach, rows.get());
  SpectrumFrame* frames = own->records + firstTick;
  static_assert(offsetof(SpectrumFrame, sinSum) == 0 &&
                    offsetof(SpectrumFrame, cosSum) == kNoteCount * sizeof(int32_t),
                "a frame record begins with the row of its sums");
  kernels.GatherRows(turned + reach, turnLength, tickCount, reinterpret_cast<uint32_t*>(frames),
                     kFrameWords);
  const int32_t end = firstTick + tickCount;
  largest = 0;
  for (int32_t t = 0; t < tickCount; ++t) {
    SpectrumFrame& frame = frames[t];
    frame.startSample = (firstTick + t) * own->samplesPerTick;
    frame.samplesPerTick = own->samplesPerTick;
    if (FrameComplete(firstTick + t, end, reach, own->frameCount)) {
      largest = std::max(largest, FinishFrame(kernels, frame, own->levels));
    }
  }
}

const uint32_t* SpectrumBlock::Row(int32_t frame) const {
  return rows.get() + static_cast<std::size_t>(frame - firstTick + reach) * kFrameSumWords;
}

uint32_t SpectrumBlock::Word(int32_t frame, int32_t word) const {
  return Row(frame)[word];
}

void SpectrumBlock::AddTo(int32_t frame, SpectrumFrame& into) const {
  const uint32_t* row = Row(frame);
  for (int i = 0; i < kNoteCount; ++i) {
    AddWrapped(into.sinSum[i], row[i]);
    AddWrapped(into.cosSum[i], row[kNoteCount + i]);
  }
}

}  // namespace tono
