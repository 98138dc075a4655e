// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/job_abort.h"

#include "base/shared_flags.h"

namespace tono {

void JobFail(const char* text) { throw JobAbort{text, false}; }

void JobFail(const std::string& text) { throw JobAbort{text, false}; }

void JobCheckCancel(const SharedFlags& flags) {
  // The flag is only read here, not cleared, so later checks throw too as long as it stays set.
  if (flags.cancelRequested.load()) throw JobAbort{std::string(), true};
}

}  // namespace tono
