// The fast spectrum computation. The ticks are cut into blocks of a few seconds of sound. The
// blocks' samples are fetched in order, one block at a time; the blocks are correlated and
// turned (SpectrumBlock) on all the threads at once; and the job's thread takes the blocks in
// order, with the same progress points as the plain computation. In a memory store each block
// writes and finishes its own frames, and the job's thread adds to the frames where two blocks
// meet; in a disk store the job's thread adds every block to the frames tick by tick, with the
// same store calls as the plain computation, and the closing pass follows. Between its own tasks
// the job's thread fetches and computes like the others.
#include <algorithm>
#include <condition_variable>
#include <cstring>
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
// is worth handing to a thread and the frames it adds to before its first tick stay few.
constexpr int32_t kBlockSamples = 65536;
constexpr int32_t kMaxThreads = 64;
constexpr int32_t kBlocksPerThread = 2;
constexpr int32_t kFetchBufferBytes = 32768;

int32_t ClampedBytes(int64_t bytes) {
  return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

bool SameTables(const NoteTables& a, const NoteTables& b) {
  return a.samplesPerTick == b.samplesPerTick &&
         std::memcmp(a.windowTicks, b.windowTicks, sizeof a.windowTicks) == 0 &&
         std::memcmp(a.windowRest, b.windowRest, sizeof a.windowRest) == 0 &&
         std::memcmp(a.phaseSin, b.phaseSin, sizeof a.phaseSin) == 0 &&
         std::memcmp(a.phaseCos, b.phaseCos, sizeof a.phaseCos) == 0;
}

// The kernels for `tables`. The last ones built are kept for the next job, which usually has
// the same tick: building them takes as long as a few seconds of sound.
std::shared_ptr<const SpectrumKernels> KernelsFor(const NoteTables& tables, SimdLevel level) {
  struct Kept {
    std::mutex mutex;
    std::unique_ptr<NoteTables> tables;  // what they were built from
    std::shared_ptr<const SpectrumKernels> kernels;
  };
  static Kept kept;
  std::lock_guard<std::mutex> lock(kept.mutex);
  if (kept.kernels && kept.kernels->level() == (SimdLevelRuns(level) ? level : BestSimdLevel()) &&
      SameTables(*kept.tables, tables)) {
    return kept.kernels;
  }
  try {
    auto built = std::make_shared<const SpectrumKernels>(tables, level);
    kept.tables = std::make_unique<NoteTables>(tables);
    kept.kernels = built;
    return built;
  } catch (const std::bad_alloc&) {
    kept.kernels.reset();
    // The weights: two bytes per note and sample of a tick, and a block more.
    FailAlloc(ClampedBytes(int64_t{2} * kNoteCount * (tables.samplesPerTick + 32)));
  }
}

// The threads and the blocks of the main pass. A slot holds a block from its fetch to its
// application: free, fetched (ready), computing, or done (waiting to be applied). One thread at
// a time fetches, block after block, while slots are free. The job's thread applies the blocks
// in order; while the next one is not done it computes it if it is ready, or else fetches or
// computes another block. The other threads fetch first, then compute the earliest ready block
// other than the next one, which they leave to the job's thread while there is another. A
// failed fetch ends the fetching; it is raised when the ticks before it have been applied.
class BlockPipeline {
 public:
  // Allocates the slots and starts threads - 1 more threads, which begin at once. With `own`
  // (a memory store) the blocks write their own frames there.
  BlockPipeline(WavSource& source, const NoteTables& tables, const SpectrumKernels& kernels,
                int32_t frames, int32_t threads, const BlockFrames* own);
  // Stops the other threads after their current task and waits for them, also when the pass
  // ends early through a failure or a cancel.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // Adds every block to the frames of `store`, in order, with the progress points of `pass`.
  // With a memory store every frame is finished at the end.
  void Apply(hfmb& store, const SpectrumPass& pass, JobControl& control);

 private:
  enum class SlotState { kFree, kReady, kComputing, kDone };
  struct Slot {
    std::unique_ptr<SpectrumBlock> block;
    SlotState state = SlotState::kFree;
  };

  void Work(uint32_t* scratch);
  // With the lock held: does one task if there is one (the lock is let go meanwhile), with the
  // calling thread's scratch.
  bool DoTask(std::unique_lock<std::mutex>& lock, uint32_t* scratch, bool jobThread);
  bool CanFetch() const;
  // With the lock held: wakes another thread if there is a task for it.
  void WakeWorker();
  // Fetches the ticks of block `index`; false after a failure, which the block keeps.
  bool Fetch(SpectrumBlock& block, int32_t index);
  void ApplyBlock(const SpectrumBlock& block, hfmb& store, const SpectrumPass& pass,
                  JobControl& control);
  // In a memory store: what the block adds to the frames before its own, then those of them
  // that are complete are finished.
  void ApplyToEarlierFrames(const SpectrumBlock& block, hfmb& store);

  WavSource& source_;
  const NoteTables& tables_;
  const SpectrumKernels& kernels_;
  int32_t frames_ = 0;
  const BlockFrames* own_ = nullptr;
  int32_t blockTicks_ = 0;
  int32_t blockCount_ = 0;
  int32_t threads_ = 1;
  std::unique_ptr<ByteBuffer> fetched_;
  std::vector<Slot> slots_;
  // Per thread, the job's first: the scratch that blocks are turned in.
  std::vector<std::unique_ptr<uint32_t[]>> scratches_;

  std::mutex mutex_;
  // Each event wakes one thread that it may give work to: a thread waking all of them would
  // make them queue on the lock for nothing.
  std::condition_variable workReady_;  // the other threads wait here
  std::condition_variable jobWake_;    // the job's thread waits here
  bool stop_ = false;
  int32_t nextFetch_ = 0;  // the block to fetch next
  bool fetching_ = false;
  bool fetchFailed_ = false;
  int32_t applied_ = 0;  // blocks applied
  std::vector<std::thread> workers_;
};

BlockPipeline::BlockPipeline(WavSource& source, const NoteTables& tables,
                             const SpectrumKernels& kernels, int32_t frames, int32_t threads,
                             const BlockFrames* own)
    : source_(source), tables_(tables), kernels_(kernels), frames_(frames), own_(own) {
  blockTicks_ = std::clamp(kBlockSamples / tables.samplesPerTick, 1, std::max(frames, 1));
  blockCount_ = (frames + blockTicks_ - 1) / blockTicks_;
  // A thread is worth its memory and its start when it gets a few blocks to compute.
  threads_ = std::clamp(std::min(threads, blockCount_ / kBlocksPerThread), 1, kMaxThreads);
  // A block for each thread to compute, one being fetched and one being applied.
  const int32_t slotCount = std::max(std::min(threads_ + 2, blockCount_), 1);

  fetched_ = std::make_unique<ByteBuffer>(kFetchBufferBytes);
  const std::size_t scratchWords = SpectrumBlock::TurnWords(kernels_, blockTicks_);
  try {
    slots_.resize(static_cast<std::size_t>(slotCount));
    for (Slot& slot : slots_) slot.block = std::make_unique<SpectrumBlock>(kernels_, blockTicks_);
    for (int32_t w = 0; w < threads_; ++w) scratches_.emplace_back(new uint32_t[scratchWords]);
    workers_.reserve(static_cast<std::size_t>(threads_ - 1));
  } catch (const std::bad_alloc&) {
    FailAlloc(ClampedBytes(slotCount * SpectrumBlock::Bytes(kernels_, blockTicks_) +
                           int64_t{threads_} * static_cast<int64_t>(scratchWords) * 4));
  }
  for (int32_t w = 1; w < threads_; ++w) {
    try {
      uint32_t* scratch = scratches_[static_cast<std::size_t>(w)].get();
      workers_.emplace_back([this, scratch] { Work(scratch); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the others share the work
    }
  }
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workReady_.notify_all();
  jobWake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool BlockPipeline::CanFetch() const {
  return !fetching_ && !fetchFailed_ && nextFetch_ < blockCount_ &&
         nextFetch_ < applied_ + static_cast<int32_t>(slots_.size());
}

void BlockPipeline::WakeWorker() {
  const bool ready = std::any_of(slots_.begin(), slots_.end(),
                                 [](const Slot& slot) { return slot.state == SlotState::kReady; });
  if (CanFetch() || ready) workReady_.notify_one();
}

bool BlockPipeline::DoTask(std::unique_lock<std::mutex>& lock, uint32_t* scratch, bool jobThread) {
  // The block applied next, and the earliest other block ready to compute.
  Slot* next = &slots_[static_cast<std::size_t>(applied_) % slots_.size()];
  Slot* other = nullptr;
  for (Slot& slot : slots_) {
    if (slot.state == SlotState::kReady && &slot != next &&
        (other == nullptr || slot.block->firstTick < other->block->firstTick)) {
      other = &slot;
    }
  }
  const bool nextReady = next->state == SlotState::kReady;
  // The job's thread computes the block it applies next first; the other threads fetch first,
  // since fetching runs one block at a time, and leave the next block to the job's thread.
  enum class Task { kNone, kFetch, kComputeNext, kComputeOther } task = Task::kNone;
  if (jobThread) {
    task = nextReady          ? Task::kComputeNext
           : CanFetch()       ? Task::kFetch
           : other != nullptr ? Task::kComputeOther
                              : Task::kNone;
  } else {
    task = CanFetch()         ? Task::kFetch
           : other != nullptr ? Task::kComputeOther
           : nextReady        ? Task::kComputeNext
                              : Task::kNone;
  }
  Slot* compute = task == Task::kComputeNext ? next : other;
  if (task == Task::kFetch) {
    const int32_t index = nextFetch_;
    Slot& slot = slots_[static_cast<std::size_t>(index) % slots_.size()];
    fetching_ = true;
    WakeWorker();
    lock.unlock();
    const bool fetched = Fetch(*slot.block, index);
    lock.lock();
    fetching_ = false;
    fetchFailed_ = !fetched;
    ++nextFetch_;
    slot.state = SlotState::kReady;
    jobWake_.notify_one();
    WakeWorker();
    // The samples just fetched are in this thread's cache: it computes the block itself, unless
    // it is the job's thread and the block is not the one it applies next.
    if (jobThread && &slot != next) return true;
    compute = &slot;
    task = Task::kComputeOther;
  }
  if (task == Task::kComputeNext || task == Task::kComputeOther) {
    compute->state = SlotState::kComputing;
    WakeWorker();
    lock.unlock();
    compute->block->Compute(kernels_, scratch, own_);
    lock.lock();
    compute->state = SlotState::kDone;
    jobWake_.notify_one();
    return true;
  }
  return false;
}

void BlockPipeline::Work(uint32_t* scratch) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!DoTask(lock, scratch, false)) workReady_.wait(lock);
  }
}

bool BlockPipeline::Fetch(SpectrumBlock& block, int32_t index) {
  const int32_t spt = tables_.samplesPerTick;
  const int32_t first = index * blockTicks_;
  const int32_t end = std::min(first + blockTicks_, frames_);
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

void BlockPipeline::ApplyToEarlierFrames(const SpectrumBlock& block, hfmb& store) {
  const int32_t end = block.firstTick + block.tickCount;
  for (int32_t g = std::max(block.firstTick - block.reach, 0); g < block.firstTick; ++g) {
    SpectrumFrame& frame = store.FrameAt(g);
    block.AddTo(g, frame);
    if (FrameComplete(g, end, block.reach, frames_)) FinishFrame(kernels_, frame);
  }
}

void BlockPipeline::ApplyBlock(const SpectrumBlock& block, hfmb& store, const SpectrumPass& pass,
                               JobControl& control) {
  if (own_ != nullptr) {
    ApplyToEarlierFrames(block, store);
    for (int32_t t = 0; t < block.tickCount; ++t) ProgressPoint(pass, block.firstTick + t, control);
    if (block.failure) std::rethrow_exception(block.failure);
    return;
  }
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

void BlockPipeline::Apply(hfmb& store, const SpectrumPass& pass, JobControl& control) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (applied_ < blockCount_) {
    Slot& next = slots_[static_cast<std::size_t>(applied_) % slots_.size()];
    while (next.state != SlotState::kDone) {
      if (!DoTask(lock, scratches_.front().get(), true)) jobWake_.wait(lock);
    }
    lock.unlock();
    // A failed fetch is raised here, after the ticks before it: no later block was fetched.
    ApplyBlock(*next.block, store, pass, control);
    lock.lock();
    next.state = SlotState::kFree;
    ++applied_;
    WakeWorker();
  }
}

}  // namespace

void ComputeSpectrumWithKernels(SimdLevel level, Spectrum& spectrum, WavSource& source,
                                const NoteTables& tables, JobControl& control, int32_t threads) {
  CheckTickLength(spectrum, tables);
  const std::shared_ptr<const SpectrumKernels> kernels = KernelsFor(tables, level);
  const auto magnitudes = [&](SpectrumFrame& frame) { kernels->Magnitudes(frame); };
  const int32_t frames = source.analysisCount / spectrum.samplesPerTick;
  if (frames == 0) {
    BeginSpectrum(spectrum, source, tables, control);
    WriteEmptyFrames(spectrum);
    FinishSpectrum(spectrum, control, magnitudes);
    return;
  }

  const SpectrumPass pass = BeginSpectrum(spectrum, source, tables, control);
  hfmb& store = *spectrum.store;
  if (store.onDisk) {
    // The other threads begin with the first blocks while this one prepares the frames.
    BlockPipeline pipeline(source, tables, *kernels, frames, threads, nullptr);
    WriteEmptyFrames(spectrum);
    pipeline.Apply(store, pass, control);
    FinishSpectrum(spectrum, control, magnitudes);
    return;
  }

  // Every frame of a memory store is at hand: the blocks write their own, and each frame is
  // finished as soon as it is complete. The store ends with its cursor past the last frame, as
  // the closing pass leaves it.
  const BlockFrames own{store.buffer.get(), frames, spectrum.samplesPerTick};
  BlockPipeline pipeline(source, tables, *kernels, frames, threads, &own);
  pipeline.Apply(store, pass, control);
  control.LogDetail("\n");
  store.cursor = pass.frames;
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
