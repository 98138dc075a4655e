// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon: a yellow note over a sound wave on a blue tile, 32 x 32 pixels in 16
// colours. The windows show it through icon resource 103; the build also writes it out as an
// image file for the desktop menu, so that both show the same picture.
#pragma once

#include "platform/resources.h"

namespace tono::ui {

const platform::IconTemplate& ProgramIcon();

}  // namespace tono::ui
