// SPDX-License-Identifier: GPL-3.0-or-later
// The windowing layer in one include: windows and the message loop, dialogs and controls,
// resources, drawing, message boxes and file dialogs, timers, threads and the program start.
#pragma once

#include "platform/common_dialogs.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/program.h"
#include "platform/resources.h"
#include "platform/threads.h"
#include "platform/timers.h"
#include "platform/win_types.h"
#include "platform/window.h"
