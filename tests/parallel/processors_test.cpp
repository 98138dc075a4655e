// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/processors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "parallel/worker_team.h"

namespace tono {
namespace {

namespace fs = std::filesystem;

// Checks the processor count against the affinity mask and against quota files, and then a
// WorkerTeam given fewer processors than workers. Expected values come from the mask read through
// sched_getaffinity, so the tests fit machines of different sizes. The quota tests hand
// UsableProcessors a temporary folder in place of the cgroup root, with a cpu.max file at each
// level that matters.
int32_t AffinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  return CPU_COUNT(&set);
}

// The first `count` processors of this process's mask.
cpu_set_t FirstProcessors(int count) {
  cpu_set_t all;
  cpu_set_t some;
  CPU_ZERO(&all);
  CPU_ZERO(&some);
  sched_getaffinity(0, sizeof all, &all);
  // Processor numbers in a mask may have gaps: from {2, 5, 7} a count of 2 picks {2, 5}. A mask
  // with fewer than `count` gives all it has.
  for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      --count;
    }
  }
  return some;
}

// UsableProcessors() as a child sees it whose mask holds the first `count` processors: the
// mask is narrowed in the child alone, so the test process keeps its own.
int ProcessorsInNarrowedChild(int count) {
  const pid_t child = fork();
  if (child == 0) {
    const cpu_set_t set = FirstProcessors(count);
    // _exit ends the child without the exit handlers and stream flushes it inherited from the test
    // process. 255 can't be taken for the 1 or 2 the tests expect.
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(255);
    _exit(UsableProcessors());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Processors, FollowTheAffinityMaskOfTheProcess) {
  EXPECT_EQ(ProcessorsInNarrowedChild(1), 1);
  // With one processor in the mask, FirstProcessors(2) could give just that one.
  if (AffinityCount() >= 2) {
    EXPECT_EQ(ProcessorsInNarrowedChild(2), 2);
  }
  // A bound and not an equality, since a quota may lower the count below the mask.
  EXPECT_LE(UsableProcessors(), AffinityCount());
  EXPECT_GE(UsableProcessors(), 1);
}

TEST(Processors, AQuotaIsRoundedUpToWholeProcessors) {
  const struct {
    const char* text;
    std::optional<int32_t> processors;
  } cases[] = {
      {"max 100000\n", std::nullopt},   // no quota
      {"100000 100000\n", 1},
      {"150000 100000\n", 2},           // one and a half processors' time
      {"50000 100000", 1},              // less than one: at least 1
      {"400000 100000", 4},
      {"800000 200000", 4},
      {"", std::nullopt},               // no such file
      {"100000", std::nullopt},         // not a pair
      {"0 100000", std::nullopt},
      {"-5 100000", std::nullopt},
      {"12x 100000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotaProcessors(c.text), c.processors) << c.text;
}

class CgroupQuota : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tono-cgroup-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "batch.slice/job");
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& cgroup, const std::string& text) {
    // An empty `cgroup` names the root's own file. The temporary stream closes at the end of the
    // statement, so the text is on file before the next call reads it.
    std::ofstream(root_ / cgroup / "cpu.max") << text;
  }
  fs::path root_;
};

TEST_F(CgroupQuota, TheSmallestQuotaOnThePathToTheRootLowersTheMask) {
  Write("", "max 100000\n");
  Write("batch.slice", "200000 100000\n");
  Write("batch.slice/job", "max 100000\n");
  // 200000 / 100000 gives 2 from the middle level; the "max" above and below it sets no limit.
  // Once the root says 100000 / 100000, its 1 wins over the nearer 2.
  EXPECT_EQ(UsableProcessors(root_.string(), "/batch.slice/job"), std::min(AffinityCount(), 2));
  Write("", "100000 100000\n");
  EXPECT_EQ(UsableProcessors(root_.string(), "/batch.slice/job"), 1);
}

TEST_F(CgroupQuota, WithoutAQuotaTheMaskAloneCounts) {
  Write("batch.slice/job", "max 100000\n");
  EXPECT_EQ(UsableProcessors(root_.string(), "/batch.slice/job"), AffinityCount());
  EXPECT_EQ(UsableProcessors((root_ / "absent").string(), "/"), AffinityCount());
  EXPECT_EQ(UsableProcessors(root_.string(), ""), AffinityCount());
}

TEST(Processors, ATeamLargerThanItsProcessorsSleepsBetweenRoundsAndStillRunsEveryWorker) {
  WorkerTeam team(4, 1);
  ASSERT_EQ(team.size(), 4);
  for (int round = 0; round < 50; ++round) {
    std::vector<int> calls(4, 0);
    // Each worker writes its own element, so the plain ints need no lock.
    team.Run([&](int32_t w) { ++calls[w]; });
    EXPECT_EQ(calls, std::vector<int>(4, 1)) << "round " << round;
  }
}

}  // namespace
}  // namespace tono
