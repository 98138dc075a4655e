// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace tono::cli {
namespace {

TEST(CliShareProcessors, DefaultsNeverAskForMoreThreadsThanProcessors) {
  const struct {
    int processors;
    int jobs;     // 0: not given
    int threads;  // 0: not given
    std::size_t files;
    int wantJobs;
    int wantThreads;
  } cases[] = {
      {1, 0, 0, 1, 1, 1},      // pinned to one processor: one thread
      {4, 0, 0, 1, 4, 4},      // one file takes every processor
      {4, 0, 0, 200, 4, 1},    // a batch: a file per processor
      {4, 0, 0, 2, 4, 2},      // fewer files than jobs share the processors
      {4, 2, 0, 200, 2, 2},    // -j 2
      {4, 8, 0, 200, 8, 1},    // -j 8 asks for more at once, explicitly
      {4, 0, 2, 200, 2, 2},    // --threads 2 leaves room for two files at once
      {4, 0, 8, 200, 1, 8},    // --threads 8 alone: one file at a time
      {4, 3, 3, 200, 3, 3},    // both given: as given
      {15, 0, 0, 4, 15, 3},
  };
  for (const auto& c : cases) {
    CliPlan plan;
    if (c.jobs > 0) plan.jobs = c.jobs;
    if (c.threads > 0) plan.params.analysisThreads = c.threads;
    ShareProcessors(c.processors, c.jobs > 0, c.threads > 0, c.files, plan);
    EXPECT_EQ(plan.jobs, c.wantJobs) << c.processors << " " << c.jobs << " " << c.threads;
    EXPECT_EQ(plan.params.analysisThreads, c.wantThreads)
        << c.processors << " " << c.jobs << " " << c.threads;
    if (c.jobs == 0 && c.threads == 0) {
      const int atOnce = static_cast<int>(std::min<std::size_t>(plan.jobs, c.files));
      EXPECT_LE(atOnce * plan.params.analysisThreads, c.processors);
    }
  }
}

}  // namespace
}  // namespace tono::cli
