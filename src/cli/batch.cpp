// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/path_field.h"
#include "cli/cli_reporter.h"
#include "cli/interrupt.h"
#include "cli/standard_streams.h"
#include "decode/decoded_source.h"
#include "piano_roll/piano_roll_file.h"

namespace tono::cli {
namespace {

// Bounds how long an interrupt waits before the running jobs hear of it, and sets the pace of the
// bar.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

enum class Stage { kPending, kRunning, kEnded };

// One input's job: its own flags and reporter, read by the progress loop while it runs.
struct TaskRun {
  // --quiet is tested first, so it silences the information line even when the MIDI file goes to
  // standard output.
  TaskRun(Console& console, const FileTask& task, bool batch, const CliPlan& plan)
      : reporter(console, task.input, task.source, batch ? task.input + ": " : "", plan.verbose,
                 plan.quiet                  ? InformationLines::kNone
                 : task.midiToStandardOutput ? InformationLines::kStandardError
                                             : InformationLines::kStandardOutput) {}

  SharedFlags flags;
  CliReporter reporter;
  std::atomic<Stage> stage{Stage::kPending};
  int result = 1;  // RunJob's result, valid once ended
  bool skipped = false;  // --no-clobber found its MIDI file
};

void RunTask(const CliPlan& plan, const FileTask& task, TaskRun& run) {
  JobParams params = plan.params;
  // An interrupted command line replaces no target, at whatever step its jobs are stopped.
  params.cancelAtEveryStep = true;
  if (params.input == JobInput::kRecording) CopyPath(params.sourcePath, task.source);
  if (!plan.strict) params.decoder = OpenDecodedSource;
  CopyPath(params.targetPath, task.midiPath);
  CopyPath(params.gsPath, task.gsPath);
  CopyPath(params.asciiPath, task.asciiPath);
  std::unique_ptr<ConversionJob> job;
  std::unique_ptr<roll::PianoRollFile> plot;
  try {
    // A job holds its note tables: too large for a worker's stack.
    job = std::make_unique<ConversionJob>(run.flags, run.reporter);
    if (!task.plotPath.empty()) {
      // The title's first words: the input's file name; standard input has none of its own.
      const std::string name = IsStandardStream(task.input)
                                   ? "standard input"
                                   : std::filesystem::path(task.input).filename().string();
      plot = std::make_unique<roll::PianoRollFile>(task.plotPath, name);
    }
  } catch (const std::bad_alloc&) {
    run.reporter.JobFailed("Can't allocate memory.");
    return;
  }
  params.outputs.notes = plot.get();
  run.result = RunJob(*job, params);
}

// --no-clobber: an input whose MIDI file exists is left alone, so that a stopped batch goes on
// where it stopped.
bool SkipsExisting(const CliPlan& plan, const FileTask& task) {
  if (!plan.noClobber || task.midiPath.empty() || task.midiToStandardOutput) return false;
  std::error_code error;
  return std::filesystem::exists(task.midiPath, error);
}

// ", 3 skipped: their MIDI file exists", or nothing.
std::string SkippedText(int skipped) {
  if (skipped == 0) return "";
  return ", " + std::to_string(skipped) + " skipped: their MIDI file exists";
}

// Each file weighs the same whatever its length, and an ended one counts as 1 even if it failed.
// With four files, one ended and one at 50 of 200, the sum is 1.25 and the fraction 0.3125. An
// empty list would divide by zero.
double DoneFraction(const std::vector<std::unique_ptr<TaskRun>>& runs, int& filesDone) {
  double sum = 0;
  filesDone = 0;
  for (const auto& run : runs) {
    const Stage stage = run->stage.load();
    if (stage == Stage::kEnded) {
      sum += 1;
      ++filesDone;
    } else if (stage == Stage::kRunning) {
      const int32_t total = run->flags.progressTotal.load();
      // The two counters are read separately and may not belong together for a moment; the clamp
      // keeps such a pair within the file's share.
      if (total > 0) sum += std::clamp(double(run->flags.progressDone.load()) / total, 0.0, 1.0);
    }
  }
  return sum / static_cast<double>(runs.size());
}

}  // namespace

int RunBatch(const CliPlan& plan, Console& console) {
  const std::size_t count = plan.tasks.size();
  const bool batch = count > 1;
  std::vector<std::unique_ptr<TaskRun>> runs;
  for (const FileTask& task : plan.tasks) {
    runs.push_back(std::make_unique<TaskRun>(console, task, batch, plan));
    // A signal cancels every job at once, whatever step it is at.
    CancelOnInterrupt(&runs.back()->flags.cancelRequested);
  }

  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable workerEnded;
  int workersLeft = static_cast<int>(std::min<std::size_t>(plan.jobs, count));
  auto work = [&] {
    // After an interrupt no further job starts.
    for (std::size_t i = next++; i < count && InterruptSignal() == 0; i = next++) {
      TaskRun& run = *runs[i];
      run.stage.store(Stage::kRunning);
      if (SkipsExisting(plan, plan.tasks[i])) {
        run.skipped = true;
        run.result = 0;
        if (!plan.quiet) {
          console.Message("NOTE: " + Printable(plan.tasks[i].input) + ": " +
                          Printable(plan.tasks[i].midiPath) + " exists, skipped");
        }
      } else {
        RunTask(plan, plan.tasks[i], run);
      }
      run.stage.store(Stage::kEnded);
    }
    std::lock_guard<std::mutex> lock(mutex);
    --workersLeft;
    workerEnded.notify_all();
  };
  std::vector<std::thread> workers;
  for (int w = workersLeft; w > 0; --w) workers.emplace_back(work);

  int filesDone = 0;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!workerEnded.wait_for(lock, kPollInterval, [&] { return workersLeft == 0; })) {
      if (InterruptSignal() != 0) {
        for (auto& run : runs) run->flags.cancelRequested.store(true);
      }
      const double fraction = DoneFraction(runs, filesDone);
      console.ShowProgress(fraction, filesDone, static_cast<int>(count));
    }
  }
  for (std::thread& worker : workers) worker.join();
  ForgetCancelFlags();
  // After an interrupt the cancelled jobs have ended too: a full bar would tell a lie.
  if (InterruptSignal() == 0) {
    const double fraction = DoneFraction(runs, filesDone);
    console.FinishProgress(fraction, filesDone, static_cast<int>(count));
  } else {
    console.HideProgress();
  }

  int converted = 0;
  int failed = 0;
  int skipped = 0;
  for (const auto& run : runs) {
    if (run->stage.load() != Stage::kEnded) continue;
    if (run->skipped) {
      ++skipped;
    } else if (run->result == 0) {
      ++converted;
    }
    if (run->reporter.failed()) ++failed;
  }
  const int left = static_cast<int>(count) - skipped;
  const int signal = InterruptSignal();
  if (signal != 0) {
    if (!plan.quiet) {
      console.Message("NOTE: interrupted; " + std::to_string(left - converted) + " of " +
                      std::to_string(count) + " files not converted" + SkippedText(skipped));
    }
    return kExitSignalBase + signal;
  }
  if (failed > 0) {
    if (batch && !plan.quiet) {
      console.Message("NOTE: " + std::to_string(failed) + " of " + std::to_string(count) +
                      " files failed" + SkippedText(skipped));
    }
    return kExitJobFailed;
  }
  if (batch && skipped > 0 && !plan.quiet) {
    console.Message("NOTE: " + std::to_string(converted) + " of " + std::to_string(count) +
                    " files converted" + SkippedText(skipped));
  }
  return kExitDone;
}

}  // namespace tono::cli
