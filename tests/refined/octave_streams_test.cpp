// SPDX-License-Identifier: GPL-3.0-or-later
// The octave streams as a team reads them: a second buffer after MoveOn(), the samples held
// before it left where they were.
#include "refined/octave_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tono::refined {
namespace {

std::vector<float> Tones(int32_t n) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    x[static_cast<size_t>(i)] = static_cast<float>(3000.0 * std::sin(0.031 * i) + 900.0 * std::sin(0.77 * i));
  }
  return x;
}

// Pushed in runs of `run`, every stream moved on after each run to where `keep` samples of
// stream 0 (and so many of each slower one) are held: every sample the same as pushed at once,
// and the samples a view showed before the move still there after the next run.
TEST(OctaveStreamsTest, MovingOnKeepsEverySampleAndTheViewsBefore) {
  constexpr int32_t kStreams = 6;
  const std::vector<float> x = Tones(40000);
  OctaveStreams whole(kStreams, 64);
  whole.Push(x.data(), static_cast<int32_t>(x.size()));
  struct Case {
    int32_t run;
    int64_t keep;
  };
  for (const Case c : {Case{4096, 300}, Case{1000, 0}, Case{777, 5000}, Case{13, 40}}) {
    SCOPED_TRACE(::testing::Message() << "runs of " << c.run << ", keeping " << c.keep);
    OctaveStreams moved(kStreams, 64);
    std::vector<int64_t> from(kStreams);
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(c.run)) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(c.run, x.size() - at));
      std::vector<SampleView> views;
      moved.Views(views);
      std::vector<int64_t> ends(kStreams);
      for (int32_t s = 0; s < kStreams; ++s) {
        ends[s] = moved.Stream(s).end();
        from[s] = (ends[s] - c.keep) >> s;
      }
      moved.MoveOn(from.data(), n);
      moved.Push(x.data() + at, n);
      for (int32_t s = 0; s < kStreams; ++s) {
        const SampleRun& run = moved.Stream(s);
        // The slower streams hold what the filter still needs, whatever was asked.
        EXPECT_LE(run.first(), std::max(from[s], whole.Stream(s).first()));
        for (int64_t m = std::max(run.first(), int64_t{0}); m < run.end(); ++m) {
          ASSERT_EQ(*run.At(m), *whole.Stream(s).At(m)) << "stream " << s << " sample " << m;
        }
        for (int64_t m = std::max(views[s].first, ends[s] - 50); m < ends[s]; ++m) {
          ASSERT_EQ(*views[s].At(m), *whole.Stream(s).At(m)) << "view of stream " << s;
        }
      }
    }
    for (int32_t s = 0; s < kStreams; ++s) EXPECT_EQ(moved.Stream(s).end(), whole.Stream(s).end());
  }
}

}  // namespace
}  // namespace tono::refined
