// tonoscribe-cli: converts WAV recordings (or saved spectra) to MIDI files from the command line.
#include <unistd.h>

#include "analysis/note_tables.h"
#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/interrupt.h"

int main(int argc, char** argv) {
  using namespace tono::cli;
  CliPlan plan;
  if (const int code = ParseCommandLine(argc, argv, plan); code >= 0) return code;

  const bool bar = plan.progress == ProgressMode::kAlways ||
                   (plan.progress == ProgressMode::kAuto && !plan.quiet && isatty(STDERR_FILENO));
  Console console(bar);
  InstallInterruptHandlers();
  tono::BuildSineTables();
  return RunBatch(plan, console);
}
