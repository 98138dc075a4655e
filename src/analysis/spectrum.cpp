// The fast spectrum computation. The ticks are cut into blocks of a few seconds of sound; the
// job's thread fetches each block's samples in order, any of the threads correlates and turns a
// block (SpectrumBlock), and the job's thread adds the blocks' rows to the frames, tick by tick
// in order, with the same store calls and the same progress points as the plain computation.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/spectrum.h"
#include "analysis/spectrum_block.h"
#include "analysis/spectrum_kernels.h"
#include "analysis/spectrum_passes.h"
#include "job/byte_buffer.h"

namespace tono {
namespace {

// Samples per block: about three seconds of sound, whatever the tick length, so that a block
// is worth handing to a thread and the rows it adds before its first tick stay a small part.
constexpr int32_t kBlockSamples = 65536;
constexpr int32_t kMaxThreads = 64;
constexpr int32_t kFetchBufferBytes = 32768;

int32_t ClampedBytes(int64_t bytes) {
  return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

std::unique_ptr<SpectrumKernels> MakeKernels(const NoteTables& tables, SimdLevel level) {
  try {
    return std::make_unique<SpectrumKernels>(tables, level);
  } catch (const std::bad_alloc&) {
    // The weights: two bytes per note and sample of a tick, and a block more.
    FailAlloc(ClampedBytes(int64_t{2} * kNoteCount * (tables.samplesPerTick + 32)));
  }
}

// The main pass. Slots hold the blocks between their fetch and their application; a slot is
// free, ready (fetched), computing, or done (computed, waiting to be applied). Only the job's
// thread fetches and applies; every thread, the job's own included, computes.
class BlockPipeline {
 public:
  BlockPipeline(Spectrum& spectrum, WavSource& source, const NoteTables& tables,
                JobControl& control, const SpectrumPass& pass, int32_t threads,
                const SpectrumKernels& kernels);
  // Stops the other threads after their current block and waits for them, also when the pass
  // ends early through a failure or a cancel.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  void Run();

 private:
  enum class SlotState { kFree, kReady, kComputing, kDone };
  struct Slot {
    std::unique_ptr<SpectrumBlock> block;
    SlotState state = SlotState::kFree;
  };

  // Fetches the ticks of block `index`. A failure is kept in the block, to be raised when the
  // ticks before it have been applied; returns false then.
  bool Fetch(SpectrumBlock& block, int32_t index);
  void Apply(const SpectrumBlock& block);
  // With the lock held: the ready block of the earliest ticks, now computing, or nullptr.
  Slot* ClaimReady();
  void Work();

  Spectrum& spectrum_;
  WavSource& source_;
  const NoteTables& tables_;
  JobControl& control_;
  const SpectrumPass pass_;
  const SpectrumKernels& kernels_;
  std::unique_ptr<ByteBuffer> fetched_;
  int32_t blockTicks_ = 0;
  int32_t blockCount_ = 0;
  int32_t threads_ = 1;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable blockDone_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

BlockPipeline::BlockPipeline(Spectrum& spectrum, WavSource& source, const NoteTables& tables,
                             JobControl& control, const SpectrumPass& pass, int32_t threads,
                             const SpectrumKernels& kernels)
    : spectrum_(spectrum),
      source_(source),
      tables_(tables),
      control_(control),
      pass_(pass),
      kernels_(kernels) {
  const int32_t spt = tables.samplesPerTick;
  blockTicks_ = std::clamp(kBlockSamples / spt, 1, pass.frames);
  blockCount_ = (pass.frames + blockTicks_ - 1) / blockTicks_;
  threads_ = std::clamp(threads, 1, std::min(kMaxThreads, blockCount_));
  // One block for each thread to compute and one fetched ahead; a single thread needs one.
  const int32_t slotCount = threads_ == 1 ? 1 : std::min(threads_ + 1, blockCount_);

  fetched_ = std::make_unique<ByteBuffer>(kFetchBufferBytes);
  try {
    slots_.resize(static_cast<std::size_t>(slotCount));
    for (Slot& slot : slots_) slot.block = std::make_unique<SpectrumBlock>(kernels_, blockTicks_);
    workers_.reserve(static_cast<std::size_t>(threads_ - 1));
  } catch (const std::bad_alloc&) {
    FailAlloc(ClampedBytes(slotCount * SpectrumBlock::Bytes(kernels_, blockTicks_)));
  }
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool BlockPipeline::Fetch(SpectrumBlock& block, int32_t index) {
  const int32_t spt = tables_.samplesPerTick;
  const int32_t first = index * blockTicks_;
  const int32_t end = std::min(first + blockTicks_, pass_.frames);
  block.Start(first);
  try {
    for (int32_t f = first; f < end; ++f) {
      source_.WavFetch(*fetched_, f * spt, spt);
      block.AddTick(*fetched_, tables_);
    }
  } catch (...) {
    block.failure = std::current_exception();
    return false;
  }
  return true;
}

void BlockPipeline::Apply(const SpectrumBlock& block) {
  hfmb& store = *spectrum_.store;
  for (int32_t t = 0; t < block.tickCount; ++t) {
    const int32_t f = block.firstTick + t;
    store.Ensure(std::max(f - kResidentBehind, 0), f);
    // The first tick also brings what the block adds to the frames before it; those are
    // resident, since a window spans fewer ticks than the store keeps behind the tick.
    const int32_t from = t == 0 ? std::max(f - block.reach, 0) : f;
    for (int32_t g = from; g <= f; ++g) block.AddTo(g, store.FrameAt(g));
    ProgressPoint(pass_, f, control_);
  }
  if (block.failure) std::rethrow_exception(block.failure);
}

BlockPipeline::Slot* BlockPipeline::ClaimReady() {
  Slot* earliest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.state != SlotState::kReady) continue;
    if (earliest == nullptr || slot.block->firstTick < earliest->block->firstTick) {
      earliest = &slot;
    }
  }
  if (earliest != nullptr) earliest->state = SlotState::kComputing;
  return earliest;
}

void BlockPipeline::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Slot* slot = nullptr;
    workReady_.wait(lock, [&] { return stop_ || (slot = ClaimReady()) != nullptr; });
    if (slot == nullptr) return;
    lock.unlock();
    slot->block->Compute(kernels_);
    lock.lock();
    slot->state = SlotState::kDone;
    blockDone_.notify_one();
  }
}

void BlockPipeline::Run() {
  for (int32_t w = 1; w < threads_; ++w) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the others share the work
    }
  }

  const auto slotCount = static_cast<int32_t>(slots_.size());
  int32_t fetched = 0;
  int32_t applied = 0;
  bool fetching = true;
  while (applied < blockCount_) {
    // Keep every slot busy: the fetches run ahead of the application.
    if (fetching && fetched < blockCount_ && fetched < applied + slotCount) {
      Slot& slot = slots_[static_cast<std::size_t>(fetched % slotCount)];
      fetching = Fetch(*slot.block, fetched);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.state = SlotState::kReady;
      }
      workReady_.notify_one();
      ++fetched;
      continue;
    }
    Slot& next = slots_[static_cast<std::size_t>(applied % slotCount)];
    std::unique_lock<std::mutex> lock(mutex_);
    if (next.state != SlotState::kDone) {
      // Rather than wait, compute a block here.
      if (Slot* mine = ClaimReady()) {
        lock.unlock();
        mine->block->Compute(kernels_);
        lock.lock();
        mine->state = SlotState::kDone;
        continue;
      }
      blockDone_.wait(lock, [&] { return next.state == SlotState::kDone; });
    }
    lock.unlock();
    // A failed fetch is raised here, after the ticks before it: no later block was fetched.
    Apply(*next.block);
    lock.lock();
    next.state = SlotState::kFree;
    ++applied;
  }
}

}  // namespace

void ComputeSpectrumWithKernels(SimdLevel level, Spectrum& spectrum, WavSource& source,
                                const NoteTables& tables, JobControl& control, int32_t threads) {
  const SpectrumPass pass = BeginSpectrum(spectrum, source, tables, control);
  std::unique_ptr<SpectrumKernels> kernels = MakeKernels(tables, level);
  if (pass.frames > 0) {
    BlockPipeline pipeline(spectrum, source, tables, control, pass, threads, *kernels);
    pipeline.Run();
  }
  FinishSpectrum(spectrum, control, [&](SpectrumFrame& frame) { kernels->Magnitudes(frame); });
}

void ComputeSpectrum(Spectrum& spectrum, WavSource& source, const NoteTables& tables,
                     JobControl& control, int32_t threads) {
  ComputeSpectrumWithKernels(BestSimdLevel(), spectrum, source, tables, control, threads);
}

int32_t DefaultAnalysisThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(cores, kMaxThreads));
}

}  // namespace tono
