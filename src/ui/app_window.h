// SPDX-License-Identifier: GPL-3.0-or-later
// The program's top-level window: its class and creation values, the message loop, and the
// main window's procedure with the About box.
#pragma once

#include "platform/platform.h"

namespace tono::ui {

// Everything needed to register a window class, create one window of it and run its loop.
// The constructor fills the defaults of a plain top-level window.
struct AppWindow {
  AppWindow(platform::HINSTANCE instance, platform::WNDPROC procedure, int showCommand,
            platform::LPCSTR title);

  // Registers the class and creates the window, then shows and updates it. Returns 1 on
  // success; 0 after a failure message.
  int Create();
  // Serves messages until the quit message; returns 1. The quit message stays in `message`.
  int MessageLoop();

  platform::LPCSTR className = "BaseWindow";
  platform::UINT classRecordSize = platform::kWndClassExSize;
  platform::UINT classStyle = platform::CS_HREDRAW | platform::CS_VREDRAW;
  platform::WNDPROC procedure = nullptr;
  int classExtraBytes = 0;
  int windowExtraBytes = 0;
  platform::HICON icon = nullptr;
  platform::HCURSOR cursor = nullptr;
  platform::HBRUSH background = nullptr;
  platform::LPCSTR menuName = nullptr;
  platform::LPCSTR registeredClassName = nullptr;
  platform::HICON smallIcon = nullptr;
  platform::DWORD exStyle = platform::WS_EX_OVERLAPPEDWINDOW;
  platform::LPCSTR title = nullptr;
  platform::DWORD style = platform::WS_OVERLAPPEDWINDOW;
  int x = platform::CW_USEDEFAULT;
  int y = platform::CW_USEDEFAULT;
  int width = platform::CW_USEDEFAULT;
  int height = platform::CW_USEDEFAULT;
  platform::HWND parent = nullptr;
  platform::HMENU menu = nullptr;
  platform::HINSTANCE instance = nullptr;
  void* createParam = nullptr;
  platform::MSG message;
  // Learnt in WM_CREATE: the instance that loads the program's dialogs, and the window.
  platform::HINSTANCE createdInstance = nullptr;
  platform::HWND window = nullptr;
  int showCommand = 0;
};

// The main window: a fixed-size window with caption, system menu and minimise box, the
// program's icon and menu, on a light grey ground. Its size follows the main dialog.
struct MainWindow : AppWindow {
  MainWindow(platform::HINSTANCE instance, platform::WNDPROC procedure, int showCommand,
             platform::LPCSTR title);
};

platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message,
                                 platform::WPARAM wParam, platform::LPARAM lParam);
platform::INT_PTR AboutDialogProc(platform::HWND dialog, platform::UINT message,
                                  platform::WPARAM wParam, platform::LPARAM lParam);

}  // namespace tono::ui
