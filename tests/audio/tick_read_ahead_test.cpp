// SPDX-License-Identifier: GPL-3.0-or-later
// Reading ahead on a thread of its own: the fetches of a reader of one's own, in order and
// scaled, and a failure met at the fetch it interrupts.
#include "audio/tick_read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/job_abort.h"

namespace tono {
namespace {

constexpr int32_t kTick = 3;

int16_t SampleAt(int64_t tick, int32_t i) { return static_cast<int16_t>((tick * 7 + i) % 30000); }

// Sample i of tick t is SampleAt(t, i); the fetch that reaches tick `failAt` fails there.
// Counts the ticks fetched and notes whether two fetches ever overlapped.
class CountingPass : public TickPass {
 public:
  explicit CountingPass(int32_t failAt) : failAt_(failAt) {}
  std::unique_ptr<TickReader> NewReader() override { return std::make_unique<Reader>(*this); }
  std::atomic<int64_t> fetched{0};
  std::atomic<int32_t> inFetch{0};
  std::atomic<bool> overlapped{false};

 private:
  class Reader : public TickReader {
   public:
    explicit Reader(CountingPass& pass) : TickReader(kTick), pass_(pass) {}
    void Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
               int32_t& done) override {
      if (pass_.inFetch.fetch_add(1) != 0) pass_.overlapped.store(true);
      for (done = 0; done < count; ++done) {
        if (first + done == pass_.failAt_) {
          pass_.inFetch.fetch_sub(1);
          JobFail("cannot read tick " + std::to_string(first + done));
        }
        for (int32_t i = 0; i < kTick; ++i) out[done * stride + i] = SampleAt(first + done, i);
      }
      pass_.fetched.fetch_add(count);
      pass_.inFetch.fetch_sub(1);
    }

   private:
    CountingPass& pass_;
  };
  int32_t failAt_;
};

TEST(TickReadAheadTest, GivesEveryFetchInOrderAndMeetsAFailureWhereItIs) {
  struct Case {
    int32_t ticks;
    int32_t perFetch;
    int32_t ahead;   // 0: on the caller's thread
    int32_t failAt;  // -1: none
  };
  for (const Case c : {Case{100, 10, 2, -1}, Case{101, 10, 2, -1}, Case{7, 10, 3, -1},
                       Case{100, 10, 0, -1}, Case{100, 1, 1, -1}, Case{0, 10, 2, -1},
                       Case{100, 10, 2, 55}, Case{100, 10, 0, 55}, Case{100, 10, 4, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.ticks << " ticks, " << c.perFetch << " a fetch, "
                                      << c.ahead << " ahead, failing at " << c.failAt);
    CountingPass pass(c.failAt);
    TickReadAhead reader(pass, kTick, c.ticks, c.perFetch, c.ahead, 0.5f);
    int32_t tick = 0;
    std::string failure;
    try {
      while (tick < c.ticks) {
        int32_t count = 0;
        const float* samples = reader.Next(count);
        ASSERT_EQ(count, std::min(c.perFetch, c.ticks - tick));
        for (int32_t t = 0; t < count; ++t) {
          for (int32_t i = 0; i < kTick; ++i) ASSERT_EQ(samples[t * kTick + i], 0.5f * SampleAt(tick + t, i));
        }
        tick += count;
        // A slow taker: the reader runs ahead, never more than `ahead` fetches.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_LE(pass.fetched.load(), int64_t{tick} + int64_t{c.ahead} * c.perFetch);
      }
      int32_t count = -1;
      reader.Next(count);
      EXPECT_EQ(count, 0);
    } catch (const JobAbort& abort) {
      failure = abort.text;
    }
    if (c.failAt < 0) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(tick, c.ticks);
    } else {
      EXPECT_EQ(failure, "cannot read tick " + std::to_string(c.failAt));
      EXPECT_EQ(tick, c.failAt / c.perFetch * c.perFetch);  // every whole fetch before it
    }
    EXPECT_FALSE(pass.overlapped.load());
  }
}

// A taker that stops early (a cancelled job) ends the reading at once.
TEST(TickReadAheadTest, StopsWhenTheTakerStopsEarly) {
  for (const int32_t taken : {0, 1, 3}) {
    CountingPass pass(-1);
    {
      TickReadAhead reader(pass, kTick, 1000000, 10, 2, 1.0f);
      for (int32_t i = 0; i < taken; ++i) {
        int32_t count = 0;
        reader.Next(count);
      }
    }
    EXPECT_LE(pass.fetched.load(), (taken + 2) * 10) << taken;
  }
}

}  // namespace
}  // namespace tono
