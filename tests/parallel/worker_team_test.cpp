// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/worker_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace tono {
namespace {

// What one Run() saw: the workers called, on which threads, and whether each call had ended
// by the time Run() returned.
struct RoundRecord {
  std::vector<int> calls;
  std::vector<std::thread::id> threads;
  std::vector<int> finished;
};

RoundRecord RunOnce(WorkerTeam& team, std::chrono::microseconds work) {
  const auto size = static_cast<std::size_t>(team.size());
  RoundRecord record{std::vector<int>(size), std::vector<std::thread::id>(size),
                     std::vector<int>(size)};
  // Atomic so that two simultaneous calls with the same worker number would count as 2 and not
  // lose one.
  std::vector<std::atomic<int>> calls(size);
  team.Run([&](int32_t w) {
    calls[w].fetch_add(1);
    record.threads[w] = std::this_thread::get_id();
    std::this_thread::sleep_for(work);
    // Set after the sleep, so a Run() that returned too early would leave a 0 here.
    record.finished[w] = 1;
  });
  for (std::size_t w = 0; w < size; ++w) record.calls[w] = calls[w].load();
  return record;
}

TEST(WorkerTeamTest, EveryWorkerRunsOnceOnAThreadOfItsOwnInEveryRound) {
  WorkerTeam team(4);
  ASSERT_EQ(team.size(), 4);
  std::set<std::thread::id> helpers;
  for (int round = 0; round < 200; ++round) {
    const RoundRecord record = RunOnce(team, std::chrono::microseconds(round % 3 == 0 ? 50 : 0));
    EXPECT_EQ(record.calls, std::vector<int>(4, 1)) << "round " << round;
    EXPECT_EQ(record.finished, std::vector<int>(4, 1)) << "round " << round;
    EXPECT_EQ(record.threads[0], std::this_thread::get_id());
    const std::set<std::thread::id> distinct(record.threads.begin(), record.threads.end());
    EXPECT_EQ(distinct.size(), 4u) << "round " << round;
    // Skips worker 0, the calling thread. The set grows over all rounds, so a helper thread
    // replaced on the way would push its size above 3.
    helpers.insert(record.threads.begin() + 1, record.threads.end());
  }
  // The same three helpers throughout: the team keeps its threads.
  EXPECT_EQ(helpers.size(), 3u);
}

TEST(WorkerTeamTest, HelpersThatFellAsleepWakeForTheNextRound) {
  WorkerTeam team(3);
  for (int round = 0; round < 5; ++round) {
    // Longer than helpers keep watching, so each round finds them asleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const RoundRecord record = RunOnce(team, std::chrono::microseconds(0));
    EXPECT_EQ(record.calls, std::vector<int>(3, 1)) << "round " << round;
  }
}

TEST(WorkerTeamTest, RunWaitsForASlowHelper) {
  WorkerTeam team(2);
  std::atomic<bool> slowDone{false};
  team.Run([&](int32_t w) {
    if (w == 1) {
      // Longer than Run() watches before it sleeps.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      slowDone.store(true);
    }
  });
  EXPECT_TRUE(slowDone.load());
}

// Start() returns while the helpers work (here they wait for the caller), Join() once they
// are done; the caller's share is its own, and Run() follows as before.
TEST(WorkerTeamTest, StartLeavesTheCallerFreeUntilJoin) {
  WorkerTeam team(3);
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> callerWorked{false};
    std::vector<std::atomic<int>> calls(3);
    std::vector<int> sawCaller(3, 0);
    const std::function<void(int32_t)> task = [&](int32_t w) {
      calls[w].fetch_add(1);
      while (!callerWorked.load()) std::this_thread::yield();
      sawCaller[w] = 1;
    };
    team.Start(task);
    callerWorked.store(true);
    team.Join();
    EXPECT_EQ(calls[0].load(), 0) << "round " << round;
    EXPECT_EQ(calls[1].load() + calls[2].load(), 2) << "round " << round;
    EXPECT_EQ(sawCaller, (std::vector<int>{0, 1, 1})) << "round " << round;
  }
  EXPECT_EQ(RunOnce(team, std::chrono::microseconds(0)).calls, std::vector<int>(3, 1));
}

TEST(WorkerTeamTest, ATeamOfOneOrLessRunsOnTheCallingThreadAlone) {
  for (const int32_t size : {1, 0, -3}) {
    WorkerTeam team(size);
    EXPECT_EQ(team.size(), 1) << size;
    const RoundRecord record = RunOnce(team, std::chrono::microseconds(0));
    EXPECT_EQ(record.calls, std::vector<int>{1}) << size;
    EXPECT_EQ(record.threads[0], std::this_thread::get_id()) << size;
  }
}

// The destructor has to release helpers that are still waiting for a first round. Repeating it
// varies how far they have started when the stop arrives.
TEST(WorkerTeamTest, ATeamThatNeverRanStopsAtOnce) {
  for (int i = 0; i < 20; ++i) WorkerTeam team(8);
}

}  // namespace
}  // namespace tono
