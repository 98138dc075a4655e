// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tonoscribe-cli: its options, their checks, and the plan of jobs they give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "job/conversion_job.h"

namespace tono::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitJobFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128;  // a job ended by signal N exits with 128 + N

enum class ProgressMode { kAuto, kAlways, kNever };

// One input and the files its job writes (empty when the mode writes no such file).
struct FileTask {
  std::string input;   // the recording, or the GS file in modes 5 and 6, as given ("-": stdin)
  std::string source;  // the recording that the job reads: `input`, or standard input's copy
  std::string midiPath;
  std::string gsPath;
  std::string asciiPath;
  std::string plotPath;  // the piano roll, .png or .svg
  bool midiToStandardOutput = false;  // -o -: midiPath is a staging file sent on when done
};

struct CliPlan {
  std::vector<FileTask> tasks;
  // Mode, levels, timing, note table, store and threads per job; the paths are each task's.
  JobParams params;
  bool strict = false;  // the classic reader alone: no decoding of other files
  bool noClobber = false;  // an input whose MIDI file exists is skipped
  int jobs = 1;  // jobs that run at once
  bool quiet = false;
  bool verbose = false;
  ProgressMode progress = ProgressMode::kAuto;
};

// Reads the command line into `plan`. Returns -1 when the jobs should run; otherwise the exit
// code: kExitDone after --help or --version (printed on standard output), kExitUsage after a
// usage error (explained on standard error).
int ParseCommandLine(int argc, char** argv, CliPlan& plan);

// Fills in what the user left open of plan.jobs and plan.params.analysisThreads (`jobsGiven`,
// `threadsGiven` say what was given) from the `processors` the program may use, for `files`
// inputs: by default the files converted at once and the threads of each together ask for no
// more threads than there are processors.
void ShareProcessors(int processors, bool jobsGiven, bool threadsGiven, std::size_t files,
                     CliPlan& plan);

}  // namespace tono::cli
