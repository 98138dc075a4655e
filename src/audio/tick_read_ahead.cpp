// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tick_read_ahead.h"

#include <algorithm>
#include <system_error>

namespace tono {

TickReadAhead::TickReadAhead(TickPass& pass, int32_t samplesPerTick, int32_t ticks,
                             int32_t perFetch, int32_t ahead, float scale)
    : pass_(pass),
      samplesPerTick_(samplesPerTick),
      ticks_(std::max(ticks, 0)),
      perFetch_(std::max(perFetch, 1)),
      scale_(scale),
      // One slot more than those read ahead: the taker's fetch stays while the others fill.
      slots_(static_cast<size_t>(std::max(ahead, 0) + 1)) {
  for (Slot& slot : slots_) {
    slot.fetched.resize(static_cast<size_t>(perFetch_) * samplesPerTick_);
    slot.samples.resize(slot.fetched.size());
  }
  if (ahead > 0) {
    try {
      thread_ = std::thread([this] { ReadAll(); });
      return;
    } catch (const std::system_error&) {
      // read by the caller, as without a thread
    }
  }
  ownReader_ = pass_.NewReader();
}

TickReadAhead::~TickReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TickReadAhead::Read(TickReader& reader, int64_t index) {
  Slot& slot = slots_[static_cast<size_t>(index % static_cast<int64_t>(slots_.size()))];
  const int32_t first = static_cast<int32_t>(index * perFetch_);
  slot.count = std::min(perFetch_, ticks_ - first);
  int32_t done = 0;
  reader.Fetch(first, slot.count, slot.fetched.data(), samplesPerTick_, done);
  const int32_t n = slot.count * samplesPerTick_;
  for (int32_t i = 0; i < n; ++i) slot.samples[i] = static_cast<float>(slot.fetched[i]) * scale_;
}

void TickReadAhead::ReadAll() {
  try {
    std::unique_ptr<TickReader> reader = pass_.NewReader();
    const int64_t fetches = Fetches();
    const int64_t ahead = static_cast<int64_t>(slots_.size()) - 1;
    for (int64_t index = 0; index < fetches; ++index) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The slot is free once the fetch that held it is no longer the taker's.
        changed_.wait(lock, [&] { return stop_ || index < taken_ + ahead; });
        if (stop_) return;
      }
      Read(*reader, index);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        read_ = index + 1;
      }
      changed_.notify_all();
    }
  } catch (...) {
    // Nothing after a failure is read: the taker meets it at the fetch that it interrupted.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
}

const float* TickReadAhead::Next(int32_t& count) {
  const int64_t index = taken_;
  count = 0;
  if (index >= Fetches()) return nullptr;
  if (ownReader_) {
    Read(*ownReader_, index);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return read_ > index || failure_; });
    if (read_ <= index) std::rethrow_exception(failure_);
  }
  {
    // The fetch before is given back: its slot may fill again.
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = index + 1;
  }
  changed_.notify_all();
  const Slot& slot = slots_[static_cast<size_t>(index % static_cast<int64_t>(slots_.size()))];
  count = slot.count;
  return slot.samples.data();
}

}  // namespace tono
