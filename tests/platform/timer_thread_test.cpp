// SPDX-License-Identifier: GPL-3.0-or-later
// Timers with timer procedures, and worker threads with their priority request.

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

// Checks timers with procedures and the starting of worker threads. A timer calls RecordTick or
// TickOnce while a test pumps, and the calls are counted in a log at file scope, because a timer
// procedure is a plain function with no context argument. The thread tests steer Worker through
// two atomics: the worker stores its parameter, then spins until the test releases it.
struct Tick {
  HWND window;
  UINT message;
  UINT_PTR id;
};
std::vector<Tick> tickLog;

void RecordTick(HWND window, UINT message, UINT_PTR id, DWORD) {
  tickLog.push_back({window, message, id});
}

// Ends its own timer at the first tick, as the processing dialog does.
void TickOnce(HWND window, UINT message, UINT_PTR id, DWORD time) {
  RecordTick(window, message, id, time);
  // The timer's own tick kills it, so with an interval of 1 it must still leave just one entry.
  KillTimer(window, id);
}

class TimerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The log outlives a test, so ticks of an earlier one would spoil the counts.
    tickLog.clear();
    RegisterProbe();
    window_ = MakeWindow(0, WS_POPUP, 0, 0, 10, 10);
  }
  HWND window_ = nullptr;
};

TEST_F(TimerTest, ATimerCallsItsProcedureWithItsWindowAndIdUntilKilled) {
  ASSERT_EQ(SetTimer(window_, 500, 5, RecordTick), 500u);
  ASSERT_TRUE(test::PumpUntil([] { return tickLog.size() >= 3; }, 5000));
  EXPECT_EQ(tickLog[0].window, window_);
  EXPECT_EQ(tickLog[0].message, WM_TIMER);
  EXPECT_EQ(tickLog[0].id, 500u);
  EXPECT_TRUE(Received(window_, WM_TIMER).empty());  // the window procedure gets none
  EXPECT_TRUE(KillTimer(window_, 500));
  EXPECT_FALSE(KillTimer(window_, 500));
  size_t after = tickLog.size();
  // The condition is never true, so this pumps for the whole time and gives a stray tick the
  // chance to show up.
  test::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(tickLog.size(), after);
}

TEST_F(TimerTest, ATimerKilledInItsProcedureTicksOnceAndDestroyingTheWindowEndsTimers) {
  SetTimer(window_, 500, 1, TickOnce);
  test::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(tickLog.size(), 1u);

  SetTimer(window_, 7, 1, RecordTick);
  DestroyWindow(window_);
  test::PumpUntil([] { return false; }, 50);
  // Still the one tick of TickOnce: the second timer went with its window before anything was
  // pumped.
  EXPECT_EQ(tickLog.size(), 1u);
  EXPECT_FALSE(KillTimer(window_, 7));
}

TEST_F(TimerTest, TimersNeedAWindowAnIdAndAProcedure) {
  // Each of the three calls lacks one thing, and 0 reports the refusal.
  EXPECT_EQ(SetTimer(nullptr, 500, 10, RecordTick), 0u);
  EXPECT_EQ(SetTimer(window_, 0, 10, RecordTick), 0u);
  EXPECT_EQ(SetTimer(window_, 500, 10, nullptr), 0u);
}

std::atomic<bool> release{false};
std::atomic<int> seenParameter{0};

DWORD Worker(void* param) {
  // Read before the wait, so a test that sees the value knows that its parameter is no longer
  // needed.
  seenParameter = *static_cast<int*>(param);
  while (!release) std::this_thread::yield();
  return 0;
}

TEST(Threads, AThreadRunsWithItsParameterAndAPriorityRequestNeverFails) {
  release = false;
  // Zero stands for "not read yet", so the parameter passed must not be zero.
  seenParameter = 0;
  int parameter = 42;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, Worker, &parameter, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  // getpriority may return -1 as a valid value, so an error shows only in errno, which must be
  // cleared first.
  errno = 0;
  const int processNice = getpriority(PRIO_PROCESS, 0);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
  // Raised where the system allows it, else unchanged: either way the thread runs.
  errno = 0;
  const int threadNice = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
  if (errno == 0) {
    // A lower nice value means a higher priority, so a granted request gives one less than the
    // process has.
    EXPECT_TRUE(threadNice == processNice - 1 || threadNice == processNice);
  }
  // The thread is not joined. The wait below keeps the local parameter alive until the worker has
  // read it.
  release = true;
  while (seenParameter == 0) std::this_thread::yield();
  EXPECT_EQ(seenParameter, 42);
  EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_ABOVE_NORMAL));
}

TEST(Threads, AStartCanBeMadeToFailAndBadArgumentsAreRefused) {
  test::FailNextThreadStart();
  static int parameter = 1;  // the last thread may still read it after the test
  EXPECT_EQ(CreateThread(nullptr, 0, Worker, &parameter, 0, nullptr), nullptr);
  EXPECT_EQ(CreateThread(nullptr, 4096, Worker, &parameter, 0, nullptr), nullptr);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, &parameter, 0, nullptr), nullptr);
  // Released before the start, so that the last worker does not spin on after the test.
  release = true;
  EXPECT_NE(CreateThread(nullptr, 0, Worker, &parameter, 0, nullptr), nullptr);
}

}  // namespace
}  // namespace tono::platform::testing
