// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resources as data: menu 101, the dialogs 102 (main), 104 (About) and 105
// (processing), and icon 103. They are handed to the windowing layer before any window exists.
#pragma once

namespace tono::ui {

// Registers every resource of the program; returns false if the layer refused one.
bool RegisterProgramResources();

}  // namespace tono::ui
