// SPDX-License-Identifier: GPL-3.0-or-later
// The fast spectrum computation. The ticks are cut into blocks of a few seconds of sound, which
// every thread of the job's team fetches, correlates and turns (SpectrumBlock) as it comes free.
// The blocks are applied in order, with the same progress points as the plain computation. In a
// memory store each block writes and finishes its own frames, and the thread that completes the
// next block in order adds to the frames where two blocks meet; in a disk store the job's thread
// adds every block to the frames tick by tick, with the same store calls as the plain
// computation, and the closing pass follows. Between its own tasks the job's thread computes
// like the others.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/spectrum.h"
#include "analysis/spectrum_block.h"
#include "analysis/spectrum_kernels.h"
#include "analysis/spectrum_passes.h"
#include "audio/analysis_source.h"
#include "base/byte_buffer.h"
#include "parallel/processors.h"

namespace tono {
namespace {

// Samples per block: about three seconds of sound, whatever the tick length, so that a block
// is worth handing to a thread and the frames it adds to before its first tick stay few.
constexpr int32_t kBlockSamples = 65536;
constexpr int32_t kMaxThreads = 64;
constexpr int32_t kBlocksPerThread = 2;
// Blocks of each thread's own: one being computed while the last one waits to be applied.
constexpr int32_t kOwnBlocks = 2;
// Frames between the block a thread takes and the frames whose memory it asks for: two large
// pages of records, beyond what the blocks in flight write.
constexpr int32_t kPrefaultFramesAhead = 4096;

// What the kernels are built from: the tick, the window split of every note and the phase
// entries that the window reaches (entries 0 to windowTicks + 1 of each row). A copy of that much
// tells whether kept kernels fit new tables; the whole tables are a quarter of a megabyte, whose
// copy a new process pays for in fresh pages.
struct TablesKey {
  explicit TablesKey(const NoteTables& tables) : samplesPerTick(tables.samplesPerTick) {
    std::memcpy(windowTicks, tables.windowTicks, sizeof windowTicks);
    std::memcpy(windowRest, tables.windowRest, sizeof windowRest);
    for (int i = 0; i < kNoteCount; ++i) {
      const int32_t used = std::clamp(tables.windowTicks[i] + 2, 0, kPhaseRowSize);
      phases.insert(phases.end(), tables.phaseSin[i], tables.phaseSin[i] + used);
      phases.insert(phases.end(), tables.phaseCos[i], tables.phaseCos[i] + used);
    }
  }
  bool operator==(const TablesKey& other) const {
    // Compared as bytes, as the kernels copy them: -0.0 and 0.0 are different tables.
    return samplesPerTick == other.samplesPerTick &&
           std::memcmp(windowTicks, other.windowTicks, sizeof windowTicks) == 0 &&
           std::memcmp(windowRest, other.windowRest, sizeof windowRest) == 0 &&
           phases.size() == other.phases.size() &&
           std::memcmp(phases.data(), other.phases.data(), phases.size() * sizeof(double)) == 0;
  }

  int32_t samplesPerTick;
  int32_t windowTicks[kNoteCount];
  int32_t windowRest[kNoteCount];
  std::vector<double> phases;
};

// The kernels for `tables`. The last ones built are kept for the next job, which usually has
// the same tick: building them takes as long as a few seconds of sound.
std::shared_ptr<const SpectrumKernels> KernelsFor(const NoteTables& tables, SimdLevel level) {
  struct Kept {
    std::mutex mutex;
    std::unique_ptr<TablesKey> key;  // what they were built from
    std::shared_ptr<const SpectrumKernels> kernels;
  };
  static Kept kept;
  std::lock_guard<std::mutex> lock(kept.mutex);
  try {
    auto key = std::make_unique<TablesKey>(tables);
    if (kept.kernels && kept.kernels->level() == (SimdLevelRuns(level) ? level : BestSimdLevel()) &&
        *kept.key == *key) {
      return kept.kernels;
    }
    kept.kernels.reset();
    auto built = std::make_shared<const SpectrumKernels>(tables, level);
    kept.key = std::move(key);
    kept.kernels = built;
    return built;
  } catch (const std::bad_alloc&) {
    kept.kernels.reset();
    FailAlloc(ClampedByteCount(SpectrumKernels::WeightBytes(tables.samplesPerTick)));
  }
}

// The threads and the blocks of the main pass. Each thread has blocks of its own, a reader of
// the source and a scratch, so that the memory a block is fetched into and computed in stays
// in that thread's caches. A thread with a free block of its own takes the next block index,
// fetches and computes it; a slot per index in flight tells which block holds it. The blocks
// are applied in order, and each is then given back to its thread. In a memory store the thread
// that completes the next block applies it, and the blocks after it that are done, while the
// job's thread passes the progress points of the ticks applied; in a disk store the job's
// thread applies every block. While it waits, the job's thread takes another index itself. A
// failed fetch stops the taking; it is raised when the ticks before it have been applied.
class BlockPipeline {
 public:
  // Allocates the blocks for up to `threads` threads of `team`. With `own` (a memory store) the
  // blocks write their own frames there.
  BlockPipeline(AnalysisSource& source, const NoteTables& tables, const SpectrumKernels& kernels,
                int32_t frames, int32_t threads, const BlockFrames* own);
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // On the threads of `team`: the others begin with the first blocks while the calling one runs
  // `prepare` (if any); then every block is added to the frames of `store`, in order, with the
  // progress points of `pass`. With a memory store every frame is finished at the end. A failure
  // or a cancel stops the other threads after their current block and is raised when they have
  // stopped.
  void Run(WorkerTeam& team, const std::function<void()>& prepare, FrameStore& store,
           const SpectrumPass& pass, JobControl& control);
  // In a memory store, after Run(): the largest magnitude of any frame.
  int32_t Largest() const { return largest_; }

 private:
  struct Worker;
  // A block index in flight: the block that holds it, its thread, and whether it is computed.
  struct Slot {
    SpectrumBlock* block = nullptr;
    Worker* owner = nullptr;
    bool done = false;
  };
  // What a thread works with. `inUse` and `wake` are guarded by the lock.
  struct Worker {
    std::unique_ptr<TickReader> reader;
    std::unique_ptr<uint32_t[]> scratch;
    std::unique_ptr<SpectrumBlock> blocks[kOwnBlocks];
    bool inUse[kOwnBlocks] = {};
    std::condition_variable wake;  // the other threads wait here for a block of their own
  };

  void Work(Worker& worker);
  // The job's thread's part of Run().
  void Apply(FrameStore& store, const SpectrumPass& pass, JobControl& control);
  // Tells the other threads to leave after their current block.
  void Stop();
  // With the lock held: takes, fetches and computes the next block index if `worker` has a free
  // block (the lock is let go meanwhile); false if it could not.
  bool TakeNext(std::unique_lock<std::mutex>& lock, Worker& worker);
  void ApplyBlock(const SpectrumBlock& block, FrameStore& store, const SpectrumPass& pass,
                  JobControl& control);
  // In a memory store: what the block adds to the frames before its own, then those of them
  // that are complete are finished. Returns the largest magnitude of those.
  int32_t ApplyToEarlierFrames(const SpectrumBlock& block);
  // With the lock held, in a memory store: applies the done blocks next in order, unless another
  // thread is at it (the lock is let go meanwhile).
  void ApplyReady(std::unique_lock<std::mutex>& lock);
  // With the lock held: block `index` is applied; it goes back to its thread.
  void Release(int32_t index);
  // The two ways of Apply().
  void ApplyOnDisk(FrameStore& store, const SpectrumPass& pass, JobControl& control);
  void FollowInMemory(const SpectrumPass& pass, JobControl& control);

  const SpectrumKernels& kernels_;
  int32_t frames_ = 0;
  const BlockFrames* own_ = nullptr;
  int32_t blockTicks_ = 0;
  int32_t blockCount_ = 0;
  int32_t threads_ = 1;
  std::unique_ptr<TickPass> ticks_;  // what the readers read
  std::vector<Worker> workers_;  // the job's thread's first
  std::vector<Slot> slots_;      // index k in slot k % size: as many as there are blocks

  std::mutex mutex_;
  std::condition_variable jobWake_;  // the job's thread waits here
  bool stop_ = false;
  bool failed_ = false;  // a fetch failed: no later block is needed
  int32_t next_ = 0;     // the block index to take next
  int32_t applied_ = 0;  // blocks applied
  // Memory store: a thread is applying blocks; the ticks before this one are applied; the
  // failure of the last block applied, after which no block is.
  bool applying_ = false;
  int32_t ticksApplied_ = 0;
  std::exception_ptr failure_;
  int32_t largest_ = 0;  // of the frames finished in the blocks applied
};

// Whole groups of the ticks that the kernels take together, so that only the last block of a
// recording has a part group.
int32_t BlockTicks(int32_t samplesPerTick, int32_t frames) {
  const int32_t groups = std::max(kBlockSamples / samplesPerTick / kMaxTurnTicks, 1);
  return std::clamp(groups * kMaxTurnTicks, 1, std::max(frames, 1));
}

// A thread is worth its memory and its start when it gets a few blocks to compute.
int32_t UsefulThreads(int32_t threads, int32_t samplesPerTick, int32_t frames) {
  const int32_t blockTicks = BlockTicks(samplesPerTick, frames);
  const int32_t blocks = (frames + blockTicks - 1) / blockTicks;
  return std::clamp(std::min(threads, blocks / kBlocksPerThread), 1, kMaxThreads);
}

BlockPipeline::BlockPipeline(AnalysisSource& source, const NoteTables& tables,
                             const SpectrumKernels& kernels, int32_t frames, int32_t threads,
                             const BlockFrames* own)
    : kernels_(kernels),
      frames_(frames),
      own_(own),
      blockTicks_(BlockTicks(tables.samplesPerTick, frames)),
      blockCount_((frames + blockTicks_ - 1) / blockTicks_) {
  threads_ = UsefulThreads(threads, tables.samplesPerTick, frames);
  // While a block waits to be fetched, the blocks taken after it are at most the others in
  // flight: every thread's own blocks but that one.
  const auto spread = static_cast<int32_t>(
      std::min<int64_t>(int64_t{threads_} * kOwnBlocks * blockTicks_, frames));
  ticks_ = source.BeginPass(tables.samplesPerTick, frames, spread);

  const std::size_t scratchWords = SpectrumBlock::TurnWords(kernels_, blockTicks_);
  try {
    workers_ = std::vector<Worker>(static_cast<std::size_t>(threads_));
    for (Worker& worker : workers_) {
      worker.reader = ticks_->NewReader();
      worker.scratch.reset(new uint32_t[scratchWords]);
      for (auto& block : worker.blocks) {
        block = std::make_unique<SpectrumBlock>(kernels_, blockTicks_);
      }
    }
    slots_.resize(static_cast<std::size_t>(threads_) * kOwnBlocks);
  } catch (const std::bad_alloc&) {
    FailAlloc(ClampedByteCount(int64_t{threads_} *
                               (kOwnBlocks * SpectrumBlock::Bytes(kernels_, blockTicks_) +
                                static_cast<int64_t>(scratchWords) * 4)));
  }
}

void BlockPipeline::Run(WorkerTeam& team, const std::function<void()>& prepare, FrameStore& store,
                        const SpectrumPass& pass, JobControl& control) {
  std::exception_ptr failure;
  team.Run([&](int32_t w) {
    if (w == 0) {
      try {
        if (prepare) prepare();
        Apply(store, pass, control);
      } catch (...) {
        failure = std::current_exception();
      }
      Stop();
    } else if (w < threads_) {
      Work(workers_[static_cast<std::size_t>(w)]);
    }
  });
  if (failure) std::rethrow_exception(failure);
}

void BlockPipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  for (Worker& worker : workers_) worker.wake.notify_all();
}

bool BlockPipeline::TakeNext(std::unique_lock<std::mutex>& lock, Worker& worker) {
  // Every block index in flight is in one of the threads' blocks, so a free block means a free
  // slot too.
  if (stop_ || failed_ || next_ >= blockCount_) return false;
  const auto free = std::find(std::begin(worker.inUse), std::end(worker.inUse), false);
  if (free == std::end(worker.inUse)) return false;
  *free = true;
  SpectrumBlock& block = *worker.blocks[free - std::begin(worker.inUse)];
  const int32_t index = next_++;
  Slot& slot = slots_[static_cast<std::size_t>(index) % slots_.size()];
  slot = Slot{&block, &worker, false};
  lock.unlock();
  const int32_t first = index * blockTicks_;
  // The memory for the frames of a block further on: the threads writing the blocks before it
  // then find it there instead of waiting for the page that one of them faults in.
  if (own_ != nullptr) {
    own_->store->Prefault(first + kPrefaultFramesAhead,
                          first + kPrefaultFramesAhead + blockTicks_ - 1);
  }
  block.Fetch(*worker.reader, first, std::min(blockTicks_, frames_ - first));
  block.Compute(kernels_, worker.scratch.get(), own_);
  lock.lock();
  if (block.failure) failed_ = true;
  slot.done = true;
  if (own_ != nullptr) {
    ApplyReady(lock);
  } else {
    jobWake_.notify_one();
  }
  return true;
}

void BlockPipeline::ApplyReady(std::unique_lock<std::mutex>& lock) {
  if (applying_) return;
  applying_ = true;
  while (!stop_ && !failure_ && applied_ < next_) {
    const int32_t index = applied_;
    const Slot& slot = slots_[static_cast<std::size_t>(index) % slots_.size()];
    if (!slot.done) break;
    lock.unlock();
    const int32_t largest = ApplyToEarlierFrames(*slot.block);
    lock.lock();
    largest_ = std::max({largest_, largest, slot.block->largest});
    ticksApplied_ = slot.block->firstTick + slot.block->tickCount;
    failure_ = slot.block->failure;
    Release(index);
    jobWake_.notify_one();
  }
  applying_ = false;
}

void BlockPipeline::Release(int32_t index) {
  const Slot& slot = slots_[static_cast<std::size_t>(index) % slots_.size()];
  Worker& owner = *slot.owner;
  for (int b = 0; b < kOwnBlocks; ++b) {
    if (owner.blocks[b].get() == slot.block) owner.inUse[b] = false;
  }
  ++applied_;
  owner.wake.notify_one();
}

void BlockPipeline::Work(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!TakeNext(lock, worker)) worker.wake.wait(lock);
  }
}

int32_t BlockPipeline::ApplyToEarlierFrames(const SpectrumBlock& block) {
  const int32_t end = block.firstTick + block.tickCount;
  int32_t largest = 0;
  for (int32_t g = std::max(block.firstTick - block.reach, 0); g < block.firstTick; ++g) {
    SpectrumFrame& frame = own_->records[g];
    block.AddTo(g, frame);
    if (FrameComplete(g, end, block.reach, frames_)) {
      largest = std::max(largest, FinishFrame(kernels_, frame, own_->levels));
    }
  }
  return largest;
}

void BlockPipeline::ApplyBlock(const SpectrumBlock& block, FrameStore& store, const SpectrumPass& pass,
                               JobControl& control) {
  for (int32_t t = 0; t < block.tickCount; ++t) {
    const int32_t f = block.firstTick + t;
    store.Ensure(std::max(f - kResidentBehind, 0), f);
    // The first tick also brings what the block adds to the frames before it; those are
    // resident, since a window spans fewer ticks than the store keeps behind the tick.
    const int32_t from = t == 0 ? std::max(f - block.reach, 0) : f;
    for (int32_t g = from; g <= f; ++g) block.AddTo(g, store.FrameAt(g));
    ProgressPoint(pass, f, control);
  }
  if (block.failure) std::rethrow_exception(block.failure);
}

void BlockPipeline::Apply(FrameStore& store, const SpectrumPass& pass, JobControl& control) {
  if (own_ != nullptr) {
    FollowInMemory(pass, control);
  } else {
    ApplyOnDisk(store, pass, control);
  }
}

void BlockPipeline::ApplyOnDisk(FrameStore& store, const SpectrumPass& pass, JobControl& control) {
  std::unique_lock<std::mutex> lock(mutex_);
  Worker& self = workers_.front();
  while (applied_ < blockCount_) {
    const int32_t index = applied_;
    const Slot& next = slots_[static_cast<std::size_t>(index) % slots_.size()];
    // The slot of an index not taken yet still holds an earlier one, which was applied.
    while (index >= next_ || !next.done) {
      if (!TakeNext(lock, self)) jobWake_.wait(lock);
    }
    lock.unlock();
    // A failed fetch is raised here, after the ticks before it.
    ApplyBlock(*next.block, store, pass, control);
    lock.lock();
    Release(index);
  }
}

void BlockPipeline::FollowInMemory(const SpectrumPass& pass, JobControl& control) {
  std::unique_lock<std::mutex> lock(mutex_);
  Worker& self = workers_.front();
  for (int32_t passed = 0; passed < frames_;) {
    while (ticksApplied_ == passed && !failure_) {
      if (!TakeNext(lock, self)) jobWake_.wait(lock);
    }
    const int32_t upTo = ticksApplied_;
    const std::exception_ptr failure = failure_;
    lock.unlock();
    for (; passed < upTo; ++passed) ProgressPoint(pass, passed, control);
    // A failed fetch is raised here, after the ticks before it.
    if (failure) std::rethrow_exception(failure);
    lock.lock();
  }
}

}  // namespace

void ComputeSpectrumOnTeam(Spectrum& spectrum, AnalysisSource& source, const NoteTables& tables,
                           JobControl& control, WorkerTeam& team, LevelsWhileFinishing* levels,
                           SimdLevel level) {
  if (levels != nullptr) levels->applied = false;
  TakeTickOfTables(spectrum, tables);
  const std::shared_ptr<const SpectrumKernels> kernels = KernelsFor(tables, level);
  const auto magnitudes = [&](SpectrumFrame& frame) { kernels->Magnitudes(frame); };
  const int32_t frames = source.AnalysisSamples() / spectrum.samplesPerTick;
  if (frames == 0) {
    BeginSpectrum(spectrum, source, tables, control);
    WriteEmptyFrames(spectrum);
    FinishSpectrum(spectrum, control, magnitudes);
    return;
  }

  const SpectrumPass pass = BeginSpectrum(spectrum, source, tables, control);
  FrameStore& store = *spectrum.store;
  if (store.onDisk) {
    // The other threads begin with the first blocks while this one prepares the frames.
    BlockPipeline pipeline(source, tables, *kernels, frames, team.size(), nullptr);
    pipeline.Run(
        team, [&] { WriteEmptyFrames(spectrum); }, store, pass, control);
    FinishSpectrum(spectrum, control, magnitudes);
    return;
  }

  // Every frame of a memory store is at hand: the blocks write their own, and each frame is
  // finished as soon as it is complete. The store ends with its cursor past the last frame, as
  // the closing pass leaves it.
  const BlockFrames own{&store, store.buffer.get(), frames, spectrum.samplesPerTick,
                        levels != nullptr ? levels->levels : nullptr};
  auto pipeline =
      std::make_shared<BlockPipeline>(source, tables, *kernels, frames, team.size(), &own);
  // Started once the pipeline holds its memory: while the backing thread faults a page in, the
  // system holds up any thread that maps or unmaps memory.
  store.BackInBackground();
  pipeline->Run(team, nullptr, store, pass, control);
  // Every record is written: what the backing thread has left to do is next to nothing.
  store.WaitForBacking();
  control.LogDetail("\n");
  store.cursor = pass.frames;
  if (levels != nullptr) {
    levels->applied = true;
    levels->largest = pipeline->Largest();
  }
  // The blocks go when the job's shared steps are over.
  team.KeepUntilStopped(std::move(pipeline));
}

void ComputeSpectrum(Spectrum& spectrum, AnalysisSource& source, const NoteTables& tables,
                     JobControl& control, int32_t threads, LevelsWhileFinishing* levels,
                     SimdLevel kernels) {
  WorkerTeam team(SpectrumThreads(source, tables.samplesPerTick, threads));
  ComputeSpectrumOnTeam(spectrum, source, tables, control, team, levels, kernels);
}

int32_t SpectrumThreads(const AnalysisSource& source, int32_t samplesPerTick, int32_t threads) {
  if (samplesPerTick <= 0) return 1;
  return UsefulThreads(threads, samplesPerTick, source.AnalysisSamples() / samplesPerTick);
}

int32_t DefaultAnalysisThreads() { return std::min(UsableProcessors(), kMaxThreads); }

}  // namespace tono
