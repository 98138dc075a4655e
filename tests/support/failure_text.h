// SPDX-License-Identifier: GPL-3.0-or-later
// The text with which an action ended its job, for tests of failure messages.
#pragma once

#include <functional>
#include <string>

#include "base/job_abort.h"

namespace tono::testing {

// The JobAbort text of `action`, or "" when it returns normally.
inline std::string FailureText(const std::function<void()>& action) {
  try {
    action();
  } catch (const JobAbort& abort) {
    return abort.text;
  }
  return "";
}

}  // namespace tono::testing
