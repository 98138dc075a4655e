// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's single objects, shared by its windows. All of them belong to the
// interface thread, except that the worker reads mainDialog as the owner of its boxes; that
// handle is set before any worker starts.
#pragma once

#include <memory>

#include "platform/win_types.h"

namespace tono::ui {

struct AppWindow;
struct LevelController;

extern platform::HWND mainDialog;
// Set by the entry point for the life of its message loop.
extern AppWindow* appWindow;
// Made with the main window; it lives on after the window until the process ends.
extern std::unique_ptr<LevelController> levelController;

}  // namespace tono::ui
