// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_fixture.h"

namespace tono::platform::testing {

// Gives a test an empty log, no hook and its own responder, and takes them away again afterwards.
// Windows of the probe class send their messages to ProbeProcedure, which logs them, asks the hook
// and falls back to the default handling. Log and hook are shared by the whole program, because a
// window procedure is a plain function without access to the fixture object.
void PlatformTest::SetUp() {
  Log().clear();
  OnMessage() = nullptr;
  test::SetResponder(&responder);
}

void PlatformTest::TearDown() {
  test::Reset();
  // Follows the reset, so that anything logged during it is dropped too.
  OnMessage() = nullptr;
  Log().clear();
}

std::vector<LoggedMessage>& PlatformTest::Log() {
  static std::vector<LoggedMessage> log;
  return log;
}

PlatformTest::Hook& PlatformTest::OnMessage() {
  static Hook hook;
  return hook;
}

LRESULT PlatformTest::ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logged before the hook is asked, so messages that the hook answers are recorded as well.
  Log().push_back({window, message, wParam, lParam});
  if (OnMessage()) {
    // An empty optional means that the hook leaves the message to DefWindowProcA; a value, even 0,
    // ends the handling here.
    if (std::optional<LRESULT> answer = OnMessage()(window, message, wParam, lParam)) {
      return *answer;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

ATOM PlatformTest::RegisterProbe(const char* name, HBRUSH background, LPCSTR menu) {
  WNDCLASSEXA windowClass;
  windowClass.cbSize = kWndClassExSize;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = ProbeProcedure;
  windowClass.hInstance = ProgramInstance();
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszMenuName = menu;
  windowClass.lpszClassName = name;
  return RegisterClassExA(&windowClass);
}

HWND PlatformTest::MakeWindow(DWORD exStyle, DWORD style, int x, int y, int width, int height,
                              HWND parent, const char* className, int id) {
  return CreateWindowExA(exStyle, className, "", style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), ProgramInstance(),
                         nullptr);
}

std::vector<LoggedMessage> PlatformTest::Received(HWND window, UINT message) const {
  std::vector<LoggedMessage> found;
  for (const LoggedMessage& entry : Log()) {
    if (entry.window == window && entry.message == message) found.push_back(entry);
  }
  return found;
}

}  // namespace tono::platform::testing
