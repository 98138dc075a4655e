#include "analysis/spectrum_block.h"

#include "analysis/spectrum_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace tono {
namespace {

constexpr int32_t kSampleBytes = 4;
// Ticks correlated and turned together, while their sums are in the cache.
constexpr int32_t kCorrelatedTogether = kMaxTurnTicks;
// Words from one frame record to the next.
constexpr int32_t kFrameWords = sizeof(SpectrumFrame) / sizeof(int32_t);

}  // namespace

// The buffers are left uninitialised: every part is written before it is read, and untouched
// memory costs nothing until the thread that fills it first uses it.
SpectrumBlock::SpectrumBlock(const SpectrumKernels& kernels, int32_t ticks)
    : capacity(ticks),
      tickStride(kernels.tickStride()),
      reach(kernels.reach()),
      turnLength(reach + capacity + kTurnPadding),
      samples(new int16_t[static_cast<std::size_t>(capacity) * tickStride]),
      rows(new uint32_t[static_cast<std::size_t>(reach + capacity) * kFrameSumWords]),
      wide(static_cast<std::size_t>(capacity), 0) {}

int64_t SpectrumBlock::Bytes(const SpectrumKernels& kernels, int32_t ticks) {
  return int64_t{ticks} * kernels.tickStride() * 2 +
         int64_t{kernels.reach() + ticks} * kFrameSumWords * 4 + ticks;
}

std::size_t SpectrumBlock::TurnWords(const SpectrumKernels& kernels, int32_t ticks) {
  return static_cast<std::size_t>(kernels.reach() + ticks + kTurnPadding) * kFrameSumWords;
}

void SpectrumBlock::Start(int32_t tick) {
  firstTick = tick;
  tickCount = 0;
  failure = nullptr;
}

void SpectrumBlock::AddTick(ByteBuffer& fetched, const NoteTables& tables) {
  const int32_t spt = tables.samplesPerTick;
  const int32_t t = tickCount;
  int16_t* x = samples.get() + static_cast<std::size_t>(t) * tickStride;
  const bool fits =
      SpectrumKernels::NarrowSamples(reinterpret_cast<const int32_t*>(fetched.data), spt, x);
  std::fill(x + spt, x + tickStride, int16_t{0});
  wide[t] = fits ? 0 : 1;
  if (!fits) CorrelateWide(fetched, tables, t);
  ++tickCount;
}

void SpectrumBlock::CorrelateWide(ByteBuffer& fetched, const NoteTables& tables, int32_t t) {
  const int32_t spt = tables.samplesPerTick;
  // Never from the WAV source, whose samples all lie on the 16-bit scale; kept exact anyway.
  if (wideSums.empty()) {
    const std::size_t count = static_cast<std::size_t>(capacity) * kNoteCount;
    try {
      wideSums.resize(count);
    } catch (const std::bad_alloc&) {
      FailAlloc(ClampedByteCount(static_cast<int64_t>(count * sizeof(NoteSums))));
    }
  }
  const int32_t offset = fetched.length;
  for (int i = 0; i < kNoteCount; ++i) {
    const int32_t n = tables.windowTicks[i];
    const int32_t r = tables.windowRest[i];
    NoteSums& sums = wideSums[static_cast<std::size_t>(t) * kNoteCount + i];
    fetched.length = 0;
    Correlate(fetched, r, WindowLength(i), sums.s1, sums.c1);
    sums.s2 = 0;
    sums.c2 = 0;
    fetched.length = kSampleBytes * r;
    if (n > 0) Correlate(fetched, spt - r, WindowLength(i), sums.s2, sums.c2);
  }
  fetched.length = offset;
}

void FinishFrame(const SpectrumKernels& kernels, SpectrumFrame& frame) {
  kernels.Magnitudes(frame);
  FindPeakNote(frame);
}

void SpectrumBlock::Compute(const SpectrumKernels& kernels, uint32_t* turned,
                            const BlockFrames* own) {
  std::fill(turned, turned + TurnWords(kernels, capacity), 0u);
  NoteSums sums[kNoteCount * kCorrelatedTogether];
  for (int32_t t0 = 0; t0 < tickCount; t0 += kCorrelatedTogether) {
    const int32_t count = std::min(kCorrelatedTogether, tickCount - t0);
    kernels.Correlate(samples.get() + static_cast<std::size_t>(t0) * tickStride, count, sums);
    const bool anyWide =
        std::any_of(wide.begin() + t0, wide.begin() + t0 + count, [](uint8_t w) { return w != 0; });
    if (anyWide || count < kCorrelatedTogether) {
      for (int i = 0; i < kNoteCount; ++i) {
        for (int32_t u = 0; u < kCorrelatedTogether; ++u) {
          NoteSums& to = sums[i * kCorrelatedTogether + u];
          // A wide tick's sums came from Correlate() when it was added; no tick after the last.
          if (u >= count) {
            to = NoteSums{};
          } else if (wide[t0 + u] != 0) {
            to = wideSums[static_cast<std::size_t>(t0 + u) * kNoteCount + i];
          }
        }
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
  for (int32_t t = 0; t < tickCount; ++t) {
    SpectrumFrame& frame = frames[t];
    frame.startSample = (firstTick + t) * own->samplesPerTick;
    frame.samplesPerTick = own->samplesPerTick;
    if (FrameComplete(firstTick + t, end, reach, own->frameCount)) FinishFrame(kernels, frame);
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
