// SPDX-License-Identifier: GPL-3.0-or-later
// TickReadAhead: the fetches of one pass read in order on a thread of its own, a few ahead of
// the one who takes them, so that reading the recording (the file, the conversion of its
// samples) overlaps with what is done with the fetch before. The fetches are those that a
// reader of the taker's own would give, one after the other, as floats times a scale.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/analysis_source.h"

namespace tono {

class TickReadAhead {
 public:
  // Ticks 0 .. ticks - 1 of `pass` (which must outlive this), `perFetch` ticks a fetch, at most
  // `ahead` fetches read before the one taken. With `ahead` 0, or if the system starts no
  // thread, each fetch is read on the caller's thread as it is taken.
  TickReadAhead(TickPass& pass, int32_t samplesPerTick, int32_t ticks, int32_t perFetch,
                int32_t ahead, float scale);
  // Stops the reading (after the fetch being read) and waits for its thread.
  ~TickReadAhead();
  TickReadAhead(const TickReadAhead&) = delete;
  TickReadAhead& operator=(const TickReadAhead&) = delete;

  // The next fetch's samples, each times the scale, `count` ticks of them (perFetch, fewer in
  // the last; 0 after it), valid until the next call. Where the recording cannot be read, the failure (JobFail) is
  // raised at the fetch that it interrupts, after the whole fetches before it.
  const float* Next(int32_t& count);

 private:
  struct Slot {
    std::vector<int16_t> fetched;
    std::vector<float> samples;
    int32_t count = 0;
  };
  // Reads fetch `index` into its slot.
  void Read(TickReader& reader, int64_t index);
  // The thread's work: every fetch in turn, as slots come free.
  void ReadAll();
  int32_t Fetches() const { return (ticks_ + perFetch_ - 1) / perFetch_; }

  TickPass& pass_;
  int32_t samplesPerTick_;
  int32_t ticks_;
  int32_t perFetch_;
  float scale_;
  std::vector<Slot> slots_;  // fetch i in slot i % slots_.size()
  std::unique_ptr<TickReader> ownReader_;  // without a thread
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t read_ = 0;   // fetches read
  int64_t taken_ = 0;  // fetches taken (the last one still in use)
  std::exception_ptr failure_;  // where the reading stopped
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tono
