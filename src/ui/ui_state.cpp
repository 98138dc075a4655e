// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ui_state.h"

#include "ui/level_controller.h"

namespace tono::ui {

// Defines the objects that the windows share, all null until set elsewhere.
platform::HWND mainDialog = nullptr;
AppWindow* appWindow = nullptr;
// The pointer's destructor needs the complete LevelController, hence the include above.
std::unique_ptr<LevelController> levelController;

}  // namespace tono::ui
