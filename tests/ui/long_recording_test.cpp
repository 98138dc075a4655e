// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of many hours: the processing dialog's bar follows the job to its end, and the
// frames go to the disk store once they would take more than 1 GiB of memory.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/frame_store.h"
#include "base/job_settings.h"
#include "program_fixture.h"
#include "ui/program_job.h"
#include "ui/progress_bar_range.h"
#include "ui/recording_check.h"
#include "ui/resource_ids.h"

namespace tono::ui::testing {
namespace {

// The spectrum step's total for a recording of `seconds` at 20 ms ticks: 1.1 x (seconds + 1).
constexpr int32_t TotalFor(int32_t seconds) {
  return static_cast<int32_t>(1.1 * (seconds + 1));
}
constexpr int32_t kTwentyHours = 20 * 3600;

struct BarCase {
  const char* name;
  int32_t total, done;
  uint16_t upper, position;
};

TEST(ProgressOnBar, FollowsTheJobToItsEndAtAnyLength) {
  const int32_t total = TotalFor(kTwentyHours);  // 79201: over 16 bits
  const BarCase cases[] = {
      {"the first total", 100, 0, 100, 0},
      {"16 bits, as it always was", 65535, 1000, 65535, 1000},
      {"done beyond the total", 500, 800, 500, 500},
      {"negative counts", -5, -1, 0, 0},
      {"20 hours, a third", total, total / 3, 39600, 13200},
      {"20 hours, at the end", total, total, 39600, 39600},
      {"the largest total", INT32_MAX, INT32_MAX / 2, 65535, 32767},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BarProgress bar = ProgressOnBar(c.total, c.done);
    EXPECT_EQ(bar.upper, c.upper);
    EXPECT_EQ(bar.position, c.position);
  }
}

TEST_F(ProgramTest, TheBarOfATwentyHourJobIsAThirdFullAfterAThird) {
  const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 1.0);
  JobGate gate("Processing Wav File:");
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    gate.Install();
    ASSERT_TRUE(ClickItem(kGoButton));
    ASSERT_TRUE(gate.WaitUntilHeld());
    ASSERT_TRUE(WaitFor([] { return ProcessingDialog() != nullptr; }));
    // The worker waits at the gate: the counters are the test's to set.
    const int32_t total = TotalFor(kTwentyHours);
    ProgramFlags().progressTotal.store(total);
    ProgramFlags().progressDone.store(total / 3);
    const HWND bar = test::FindControl(ProcessingDialog(), kProgressBar);
    EXPECT_TRUE(WaitFor([&] { return test::Describe(bar).progressUpper > 100; }));
    const test::WindowInfo info = test::Describe(bar);
    EXPECT_NEAR(static_cast<double>(info.progressPosition) / info.progressUpper, 1.0 / 3, 0.001);
    ProgramFlags().progressDone.store(total);
    EXPECT_TRUE(WaitFor([&] {
      const test::WindowInfo full = test::Describe(bar);
      return full.progressPosition == full.progressUpper;
    }));
    gate.Release();
    EXPECT_TRUE(WaitFor([] { return ProcessingDialog() == nullptr; }, kConversionMs));
  });
  gate.Release();
}

// Frames (and their spare record) of 1020 bytes against 1 GiB.
TEST(WantsDiskStore, OnceTheFramesWouldPassOneGibibyte) {
  const int64_t framesInMemory = kMemoryStoreLimit / FrameStore::kRecordBytes - 1;  // 1052687
  struct StoreCase {
    const char* name;
    int64_t analysisSamples;
    int32_t tickMs;
    bool disk;
  };
  const StoreCase cases[] = {
      {"an hour at 20 ms", int64_t{3600} * kAnalysisRate, 20, false},
      {"the most frames in memory", framesInMemory * 441 + 440, 20, false},
      {"one frame more", (framesInMemory + 1) * 441, 20, true},
      {"24 hours at 20 ms", int64_t{24} * 3600 * kAnalysisRate, 20, true},
      {"3 hours at 7 ms", int64_t{10800} * kAnalysisRate, 7, true},
      {"3 hours at 200 ms", int64_t{10800} * kAnalysisRate, 200, false},
      {"nothing", 0, 20, false},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WantsDiskStore(static_cast<int32_t>(c.analysisSamples), c.tickMs), c.disk);
  }
}

// A long recording of silence that takes no room: an 8-bit mono WAV header at 11025 Hz and a
// sparse data chunk of `frames` bytes.
std::string SparseRecording(const tono::testing::TempDir& dir, uint32_t frames) {
  tono::testing::WavLayout layout;
  layout.sampleRate = 11025;
  layout.bitsPerSample = 8;
  layout.dataSizeField = frames;
  const std::string path = dir.File("long.wav");
  const std::vector<uint8_t> header = tono::testing::MakeWav(layout, {});
  tono::testing::WriteBytes(path, header);
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size() + frames)), 0);
  return path;
}

// Just over two hours at 7 ms ticks: 1052688 frames and the spare, just over 1 GiB. The job is let go with the
// size of the files it may write limited, so that the disk store, which makes its file whole
// at once, fails at once: no memory store would meet that limit.
TEST_F(ProgramTest, ALongRecordingKeepsItsFramesOnDisk) {
  const std::string source = SparseRecording(dir, 81057000);
  JobGate gate("Temporary data is");
  std::string storage;
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    ASSERT_TRUE(test::TypeText(Item(kTickEdit), "7"));
    gate.Install();
    ASSERT_TRUE(ClickItem(kGoButton));
    ASSERT_TRUE(gate.WaitUntilHeld());
    EXPECT_TRUE(ProgramJob().params().useDiskStore);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 1 << 20;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    gate.Release();
    EXPECT_TRUE(WaitFor([] { return ProcessingDialog() == nullptr; }, kConversionMs));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
  });
  gate.Release();
  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The store's own failure: its file met the limit.
  EXPECT_EQ(boxes[0].text.rfind("hfmb:Error", 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("disk"), std::string::npos) << boxes[0].text;
}

}  // namespace
}  // namespace tono::ui::testing
