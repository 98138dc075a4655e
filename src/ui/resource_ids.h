// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers of the desktop program's resources, menu commands and dialog controls.
#pragma once

namespace tono::ui {

// Resources.
inline constexpr int kMenuResource = 101;
inline constexpr int kMainDialogResource = 102;
inline constexpr int kIconResource = 103;
inline constexpr int kAboutDialogResource = 104;
inline constexpr int kProcessingDialogResource = 105;

// Commands of menu 101.
inline constexpr int kCommandExit = 40001;
inline constexpr int kCommandAbout = 40002;
inline constexpr int kCommandClassicAnalysis = 40010;  // the radio items of the Analysis menu
inline constexpr int kCommandRefinedAnalysis = 40011;

// Controls of the About box 104.
inline constexpr int kAboutOk = 1;

// Controls of the main dialog 102.
inline constexpr int kSourceEdit = 1000;
inline constexpr int kSourceBrowse = 1001;
inline constexpr int kTargetBrowse = 1002;
inline constexpr int kTargetEdit = 1003;
inline constexpr int kEqualizerToggle = 1007;
inline constexpr int kPreview = 1008;
inline constexpr int kGoButton = 1009;
inline constexpr int kExitButton = 1010;
inline constexpr int kStatusLine = 1012;
inline constexpr int kMinDurationEdit = 1013;
inline constexpr int kTickEdit = 1014;

// Controls of the processing dialog 105.
inline constexpr int kProgressBar = 1014;
inline constexpr int kSourceNameLabel = 1015;
inline constexpr int kTargetNameLabel = 1016;
inline constexpr int kCancelButton = 1017;

}  // namespace tono::ui
