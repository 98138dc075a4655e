// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe-cli: converts WAV recordings (or saved spectra) to MIDI files from the command line.
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/standard_streams.h"

namespace {

// A job's buffers grow in small steps (tracks and event lists by 4096 bytes) and come and go
// while the analysis threads run. From the heap, kept once used, they grow and go without the
// system remapping pages under the other threads, which interrupts each of them; only a frame
// store of more than a minute or so of sound gets pages of its own.
void KeepJobBuffersOnTheHeap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  KeepJobBuffersOnTheHeap();
  using namespace tono::cli;
  // Before anything is read: a signal during the copy of standard input is taken too.
  const InterruptWatch interrupts;
  CliPlan plan;
  if (const int code = ParseCommandLine(argc, argv, plan); code >= 0) return code;
  StandardStreams streams;
  if (const int code = AttachStandardStreams(plan, streams); code >= 0) return code;

  const bool bar = plan.progress == ProgressMode::kAlways ||
                   (plan.progress == ProgressMode::kAuto && !plan.quiet && isatty(STDERR_FILENO));
  Console console(bar);
  return RunBatch(plan, console);
}
