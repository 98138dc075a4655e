// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for the windowing layer's tests: a probe window class whose procedure records
// every message and lets a test answer some of them, and a recording responder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "test_seams.h"

namespace tono::platform::testing {

struct LoggedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class PlatformTest : public ::testing::Test {
 protected:
  using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  void SetUp() override;
  void TearDown() override;

  // The probe class "Probe": logs, offers the message to `hook`, else DefWindowProcA.
  static LRESULT ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static std::vector<LoggedMessage>& Log();
  static Hook& OnMessage();

  ATOM RegisterProbe(const char* name = "Probe", HBRUSH background = nullptr,
                     LPCSTR menu = nullptr);
  HWND MakeWindow(DWORD exStyle, DWORD style, int x, int y, int width, int height,
                  HWND parent = nullptr, const char* className = "Probe", int id = 0);
  // The messages of `message` logged for `window`.
  std::vector<LoggedMessage> Received(HWND window, UINT message) const;
  // Serves what is due now.
  static void Pump() { test::PumpPending(); }

  test::RecordingResponder responder;
};

}  // namespace tono::platform::testing
