// SPDX-License-Identifier: GPL-3.0-or-later
// Box captions that more than one window of the desktop program uses.
#pragma once

#include "platform/win_types.h"

namespace tono::ui {

// The caption of the boxes that say a window or its memory could not be made. The odd
// capitals are the program's own and stay as they are: users know the boxes by them.
inline constexpr platform::LPCSTR kErrorCaption = "ERRoR";

// The equalizer's toggle: the dialog's template shows the first, the dialog switches between the
// two.
inline constexpr platform::LPCSTR kShowEqualizer = "  Show Equalizer";
inline constexpr platform::LPCSTR kHideEqualizer = "  Hide Equalizer";

}  // namespace tono::ui
