// SPDX-License-Identifier: GPL-3.0-or-later
// How a job ends early. JobFail() and JobCheckCancel() never return: they throw a JobAbort,
// which the job runner (RunJob) catches at the top of the worker. The runner then releases the
// job's state, reports the text unless the job was cancelled, and clears jobRunning, in that
// order, so nothing after the failing call runs.
#pragma once

#include <string>

namespace tono {

struct SharedFlags;

struct JobAbort {
  std::string text;  // the message for the "Processing Error" box; empty when cancelled
  bool cancelled = false;
};

// Ends the job with `text` as its failure message.
[[noreturn]] void JobFail(const char* text);
[[noreturn]] void JobFail(const std::string& text);

// Returns at once unless `flags.cancelRequested` is set; then ends the job without a message.
void JobCheckCancel(const SharedFlags& flags);

}  // namespace tono
