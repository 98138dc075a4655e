// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/frame_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failure_text.h"

namespace tono {
namespace {

constexpr int32_t kBackOff = 200;

using testing::FailureText;

// A marker that tells which record a frame was written as.
void Mark(SpectrumFrame& frame, int32_t index) {
  frame.sinSum[0] = index;
  frame.magnitude[83] = -index;
  frame.peakNote = index % 84;
}

bool HasMark(const SpectrumFrame& frame, int32_t index) {
  return frame.sinSum[0] == index && frame.magnitude[83] == -index && frame.peakNote == index % 84;
}

int64_t FileSize(std::FILE* file) {
  std::fseek(file, 0, SEEK_END);
  return std::ftell(file);
}

TEST(FindPeakNote, TheFirstOfEqualMaximaWins) {
  SpectrumFrame frame{};
  EXPECT_EQ(FindPeakNote(frame), 0);  // all 0
  for (int i = 0; i < kNoteCount; ++i) frame.magnitude[i] = 12;
  frame.peakNote = 50;
  EXPECT_EQ(FindPeakNote(frame), 0);
  EXPECT_EQ(frame.peakNote, 0);

  SpectrumFrame mixed{};
  mixed.magnitude[3] = 5;
  mixed.magnitude[7] = 9;
  mixed.magnitude[70] = 9;
  EXPECT_EQ(FindPeakNote(mixed), 7);
  EXPECT_EQ(mixed.peakNote, 7);
  mixed.magnitude[83] = 10;
  EXPECT_EQ(FindPeakNote(mixed), 83);

  // Maxima anywhere in a group of four notes, two in one group, and magnitudes below 0 (a
  // spectrum file may hold them).
  struct Case {
    std::vector<std::pair<int, int32_t>> set;  // note, magnitude; the others stay `rest`
    int32_t rest;
    int32_t peak;
  };
  const Case cases[] = {
      {{{81, 4}}, 0, 81},
      {{{82, 4}, {83, 4}}, 0, 82},
      {{{5, 7}, {6, 7}}, 0, 5},
      {{{40, -3}}, -9, 40},
      {{{0, -1}}, -1, 0},
      {{{77, INT32_MAX}}, 1, 77},
      {{{12, INT32_MIN}}, INT32_MIN + 1, 0},
  };
  for (const Case& c : cases) {
    SpectrumFrame frame{};
    std::fill(std::begin(frame.magnitude), std::end(frame.magnitude), c.rest);
    for (auto [note, value] : c.set) frame.magnitude[note] = value;
    EXPECT_EQ(FindPeakNote(frame), c.peak) << "peak " << c.peak;
  }
}

TEST(FrameStore, MemoryStoreHoldsEveryRecordAndASpare) {
  FrameStore store(5, 600, false);
  EXPECT_FALSE(store.onDisk);
  EXPECT_EQ(store.recordCount, 6);
  EXPECT_EQ(store.windowSize, 6);
  EXPECT_EQ(store.file, nullptr);
  store.Rewind();
  for (int32_t f = 0; f < 5; ++f) {
    Mark(store.Current(), f);
    store.Advance();
  }
  EXPECT_EQ(store.cursor, 5);  // one past the last frame, on the spare: no failure
  store.Current();
  for (int32_t f = 0; f < 5; ++f) EXPECT_TRUE(HasMark(store.FrameAt(f), f)) << f;
  EXPECT_EQ(store.windowStart, 0);
}

TEST(FrameStore, RecordsBeyondTheSpareAreNotFound) {
  for (bool disk : {false, true}) {
    FrameStore store(10, 600, disk);
    store.Rewind();
    store.cursor = 11;
    EXPECT_EQ(FailureText([&] { store.Current(); }), "hfmb:Requested item not found") << disk;
    EXPECT_EQ(FailureText([&] { store.FrameAt(-1); }), "hfmb:Requested item not found") << disk;
  }
}

// The file grows as windows are written back: a store of many frames takes no disk space until
// they are computed, and a record never written back reads as zero.
TEST(FrameStore, DiskFileGrowsWithTheRecordsWrittenBack) {
  FrameStore store(1000, 600, true);
  EXPECT_TRUE(store.onDisk);
  EXPECT_EQ(store.recordCount, 1001);
  EXPECT_EQ(store.windowSize, 600);
  ASSERT_NE(store.file, nullptr);
  EXPECT_EQ(FileSize(store.file), 0);
  store.FrameAt(5).magnitude[0] = 7;
  store.PageTo(600);
  EXPECT_EQ(FileSize(store.file), 600 * 1020);
  EXPECT_EQ(store.FrameAt(900).magnitude[0], 0);
  store.PageTo(0);
  EXPECT_EQ(FileSize(store.file), 1200 * 1020) << "the window reaches past the last record";
  EXPECT_EQ(store.FrameAt(5).magnitude[0], 7);
}

TEST(FrameStore, SequentialPassesPageWithTheBackOff) {
  FrameStore store(1000, 600, true);
  store.SetBackOff(kBackOff);
  store.Rewind();
  for (int32_t f = 0; f < 1000; ++f) {
    if (f == 599) {
      EXPECT_EQ(store.windowStart, 0);
    } else if (f == 600) {
      EXPECT_EQ(store.windowStart, 400) << "advancing 599 -> 600 reloads from 400";
    }
    Mark(store.Current(), f);
    store.Advance();
  }
  EXPECT_EQ(store.cursor, 1000);

  // A reader that copies records out: everything written comes back from the file.
  store.Rewind();
  EXPECT_EQ(store.windowStart, 0);
  for (int32_t f = 0; f < 1000; ++f) {
    store.EnsureCursor();
    ASSERT_TRUE(HasMark(store.Current(), f)) << f;
    ++store.cursor;
  }
}

TEST(FrameStore, PageToClampsItsIndex) {
  FrameStore store(1000, 600, true);
  store.PageTo(-5);
  EXPECT_EQ(store.windowStart, 0);
  store.PageTo(1001);
  EXPECT_EQ(store.windowStart, 1000);
  store.PageTo(5000);
  EXPECT_EQ(store.windowStart, 1000);
  store.PageTo(250);
  EXPECT_EQ(store.windowStart, 250);
}

TEST(FrameStore, CursorPastTheSpareIsNotFoundOnDisk) {
  FrameStore store(1000, 600, true);
  store.SetBackOff(kBackOff);
  store.Rewind();
  for (int32_t f = 0; f < 1000; ++f) store.Advance();
  EXPECT_EQ(store.cursor, 1000);  // on the spare
  EXPECT_EQ(store.windowStart, 800);
  store.Current();
  // Still inside the window, but no record.
  store.Advance();
  EXPECT_EQ(FailureText([&] { store.Current(); }), "hfmb:Requested item not found");
  // Outside the window: the reload itself is refused.
  store.Rewind();
  store.cursor = 1001;
  EXPECT_EQ(FailureText([&] { store.EnsureCursor(); }), "hfmb:Requested item not found");
  EXPECT_EQ(store.windowStart, 0);
}

TEST(FrameStore, EnsureKeepsARangeResidentAndItsWritesSurvive) {
  FrameStore store(1500, 600, true);
  store.SetBackOff(kBackOff);
  // The analysis' access: every tick writes frames f - 201 .. f.
  for (int32_t f = 0; f < 1500; ++f) {
    const int32_t lo = f > 201 ? f - 201 : 0;
    store.Ensure(lo, f);
    ASSERT_LE(store.windowStart, lo);
    ASSERT_LT(f, store.windowStart + store.windowSize);
    for (int32_t g = lo; g <= f; ++g) store.FrameAt(g).cosSum[1] += 1;
  }
  store.Rewind();
  for (int32_t f = 0; f < 1500; ++f) {
    store.EnsureCursor();
    // Frame f was reached by ticks f .. f + 201 that exist.
    const int32_t reached = (f + 201 < 1500 ? f + 201 : 1499) - f + 1;
    ASSERT_EQ(store.Current().cosSum[1], reached) << f;
    ++store.cursor;
  }
}

TEST(FrameStore, EnsureRefusesARangeWiderThanTheWindow) {
  FrameStore store(1000, 600, true);
  EXPECT_EQ(FailureText([&] { store.Ensure(0, 700); }), "hfmb:Uncorrect Request to ensure()");
}

TEST(FrameStore, BackOffMustFitTheWindow) {
  FrameStore small(198, 600, false);  // 199 records
  EXPECT_EQ(FailureText([&] { small.SetBackOff(kBackOff); }), "hfmb::Bad bufleft");
  FrameStore enough(199, 600, false);  // 200 records
  EXPECT_EQ(FailureText([&] { enough.SetBackOff(kBackOff); }), "");
  EXPECT_EQ(enough.backOff, kBackOff);

  FrameStore disk(10, 600, true);
  EXPECT_EQ(FailureText([&] { disk.SetBackOff(600); }), "");
  EXPECT_EQ(FailureText([&] { disk.SetBackOff(601); }), "hfmb::Bad bufleft");
}

TEST(FrameStore, AFrameCountBeyond32BitsIsAnAllocationFailure) {
  EXPECT_EQ(FailureText([] { FrameStore store(INT32_MAX, 600, false); }),
            "Can't allocate 2147483647 memory bytes.");
  EXPECT_EQ(FailureText([] { FrameStore store(-1, 600, false); }), "hfmb:Bad frame count");
}

TEST(FrameStoreBacking, RecordsKeepWhatIsWrittenBeforeAndWhileTheyAreBacked) {
  // 9000 records (9 MB, several large pages): the first half written before the backing thread
  // starts, the second half by two threads while it runs. The backing must leave both alone.
  constexpr int32_t kFrames = 9000;
  for (bool disk : {false, true}) {
    FrameStore store(kFrames, 600, disk);
    const int32_t records = store.windowSize;
    for (int32_t f = 0; f < records / 2; ++f) Mark(store.buffer[f], f);
    store.BackInBackground();
    const auto writeFrom = [&](int32_t first) {
      for (int32_t f = first; f < records; f += 2) Mark(store.buffer[f], f);
    };
    std::thread other(writeFrom, records / 2 + 1);
    writeFrom(records / 2);
    other.join();
    store.WaitForBacking();
    for (int32_t f = 0; f < records; ++f) {
      ASSERT_TRUE(HasMark(store.buffer[f], f)) << f << (disk ? " on disk" : " in memory");
    }
  }
}

TEST(FrameStoreBacking, AStoreDestroyedWhileItIsBackedStops) {
  // 60 MB: the store goes long before the thread could be through.
  for (int round = 0; round < 3; ++round) {
    FrameStore store(60000, 600, false);
    store.BackInBackground();
    store.BackInBackground();  // once is enough: the second call does nothing
  }
  FrameStore small(100, 600, false);  // too few records for a thread: nothing to wait for
  small.BackInBackground();
  small.WaitForBacking();
  EXPECT_EQ(small.buffer[50].sinSum[0], 0);
}

TEST(Spectrum, ReplaceStoreCreatesAStoreOfTheChosenKind) {
  Spectrum spectrum;
  EXPECT_EQ(spectrum.store, nullptr);
  spectrum.ReplaceStore(30);
  EXPECT_EQ(spectrum.frameCount, 30);
  ASSERT_NE(spectrum.store, nullptr);
  EXPECT_FALSE(spectrum.store->onDisk);
  EXPECT_EQ(spectrum.store->recordCount, 31);

  spectrum.useDiskStore = true;
  spectrum.ReplaceStore(700);
  EXPECT_EQ(spectrum.frameCount, 700);
  ASSERT_NE(spectrum.store, nullptr);
  EXPECT_TRUE(spectrum.store->onDisk);
  EXPECT_EQ(spectrum.store->windowSize, 600);
  EXPECT_EQ(spectrum.store->backOff, 0);

  spectrum.ReleaseStore();
  EXPECT_EQ(spectrum.store, nullptr);
  spectrum.ReleaseStore();  // harmless a second time
}

}  // namespace
}  // namespace tono
