// Interrupts: SIGINT (Ctrl-C) and SIGTERM only note the signal; the batch forwards it to the
// running jobs, which end at their next cancel check and leave no output.
#pragma once

namespace tono::cli {

// Installs the handlers, and ignores SIGPIPE so that a closed standard output does not kill the
// process in the middle of writing a file.
void InstallInterruptHandlers();
// The first signal received, or 0.
int InterruptSignal();

}  // namespace tono::cli
