// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resources.h"

#include <array>

#include "base/licence.h"
#include "platform/platform.h"
#include "ui/captions.h"
#include "ui/program_icon.h"
#include "ui/resource_ids.h"

namespace tono::ui {
namespace {

using namespace tono::platform;

// Builds the program's menu, its three dialogs and the registration of its icon from constant
// tables. Control and IconControl turn one table row into a dialog item, and the tables are
// grouped by the menu or dialog they fill. RegisterProgramResources then adds size, style and
// caption to each table and passes the result to the windowing layer under its number from
// resource_ids.h. The same control numbers stand in the rows here and in that header, so a control
// is renumbered there and not in a table.
constexpr const char* kButton = "button";
constexpr const char* kEdit = "edit";
constexpr const char* kStatic = "static";
// The Win32 class name of the common progress bar; the other three are built-in control classes.
constexpr const char* kProgress = "msctls_progress32";

// SS_LEFT breaks text at words when it is wider than the control, unlike the no-wrap styles below.
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
// ES_AUTOHSCROLL lets a path longer than the field scroll; without it typing would stop at the
// visible width. The two number fields of the main dialog use this style too.
constexpr DWORD kPathEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kPushButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefaultButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
// For text that must stay on one line, such as the README path, whose length depends on the
// install prefix: what does not fit is cut off, not wrapped.
constexpr DWORD kOneLine = WS_VISIBLE | SS_LEFTNOWORDWRAP;
constexpr DWORD kSunkenLine = WS_VISIBLE | SS_SUNKEN | SS_LEFTNOWORDWRAP;
// Extended style bits, so they go in Control's last argument and must not be mixed into the
// ordinary style.
constexpr DWORD kPreviewEdges = WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
// BS_MULTILINE lets the caption wrap, since the button is only 37 units wide.
constexpr DWORD kToggleButton = kPushButton | BS_MULTILINE | BS_CENTER;

// One row of a dialog table: class, text, identifier, style, position and size in dialog
// units, extended style.
constexpr DialogItemTemplate Control(LPCSTR className, LPCSTR text, int id, DWORD style, int x,
                                     int y, int cx, int cy, DWORD exStyle = 0) {
  // Designated initialisers must follow the order in which the struct declares its fields, so
  // exStyle stands before x here although it comes last among the parameters, where it can be left
  // out. The icon field keeps its default.
  return {.className = className,
          .text = text,
          .id = id,
          .style = style,
          .exStyle = exStyle,
          .x = x,
          .y = y,
          .cx = cx,
          .cy = cy};
}

// An SS_ICON static shows a picture instead of text, so the row gives the icon's resource number
// and leaves text and identifier at their defaults.
constexpr DialogItemTemplate IconControl(WORD icon, int x, int y, int cx, int cy) {
  return {.className = kStatic,
          .style = WS_VISIBLE | SS_ICON,
          .x = x,
          .y = y,
          .cx = cx,
          .cy = cy,
          .icon = icon};
}

// --- Menu 101 ---------------------------------------------------------------------------------

constexpr std::array<MenuItemTemplate, 1> kFileItems = {{{"E&xit", kCommandExit}}};
// Which analysis the next conversion runs: the classic one, checked at start, or the refined one.
constexpr std::array<MenuItemTemplate, 2> kAnalysisItems = {{
    {"&Classic", kCommandClassicAnalysis, MFT_RADIOCHECK | MFS_CHECKED},
    {"&Refined", kCommandRefinedAnalysis, MFT_RADIOCHECK},
}};
// The ampersand marks the access key, here A, and is not shown itself.
constexpr std::array<MenuItemTemplate, 1> kHelpItems = {{{"&About Tonoscribe", kCommandAbout}}};
// The popups stand in the menu bar in this order.
constexpr std::array<MenuPopupTemplate, 3> kMenuPopups = {{
    {"&File", kFileItems},
    {"&Analysis", kAnalysisItems},
    {"&Help", kHelpItems},
}};

// --- About box 104 ----------------------------------------------------------------------------

constexpr std::array<DialogItemTemplate, 10> kAboutItems = {{
    Control(kButton, "OK", kAboutOk, kDefaultButton, 65, 125, 50, 14),
    IconControl(kIconResource, 15, 10, 18, 20),
    Control(kStatic, "Tonoscribe", IDC_STATIC, kLabel, 65, 10, 65, 10),
    Control(kStatic, "For Linux, on Qt 6", IDC_STATIC, kLabel, 55, 25, 110, 10),
    Control(kStatic, "Version 2.0", IDC_STATIC, kLabel, 75, 35, 50, 10),
    Control(kStatic, "Released 2026", IDC_STATIC, kLabel, 55, 50, 60, 8),
    Control(kStatic, "The Tonoscribe developers", IDC_STATIC, kOneLine, 20, 65, 145, 10),
    Control(kStatic, "Contact: \"Reporting problems\" in", IDC_STATIC, kLabel, 35, 80, 130, 10),
    // Where `cmake --install` puts the README, for the prefix the build was configured with.
    Control(kStatic, TONOSCRIBE_INSTALLED_README, IDC_STATIC, kOneLine, 10, 95, 167, 10),
    Control(kStatic, kLicenceLine, IDC_STATIC, kLabel, 40, 110, 125, 10),
}};

// --- Main dialog 102 --------------------------------------------------------------------------

constexpr std::array<DialogItemTemplate, 16> kMainItems = {{
    Control(kStatic, "Source file: ", IDC_STATIC, kLabel, 5, 5, 90, 10),
    Control(kEdit, "", kSourceEdit, kPathEdit, 5, 15, 210, 15),
    Control(kButton, "Browse", kSourceBrowse, kPushButton, 225, 15, 55, 15),
    Control(kButton, "Browse", kTargetBrowse, kPushButton, 225, 45, 55, 15),
    Control(kEdit, "", kTargetEdit, kPathEdit, 5, 45, 210, 15),
    Control(kStatic, "Target file: ", IDC_STATIC, kLabel, 5, 35, 90, 10),
    Control(kStatic, "", kPreview, WS_VISIBLE | SS_SUNKEN, 13, 74, 175, 55, kPreviewEdges),
    Control(kButton, kShowEqualizer, kEqualizerToggle, kToggleButton, 192, 75, 37, 52),
    // The default button: Enter presses it while it is enabled.
    Control(kButton, "GO!", kGoButton, kDefaultButton | WS_DISABLED, 245, 70, 35, 50),
    Control(kButton, "Exit", kExitButton, kPushButton, 245, 130, 35, 50),
    Control(kStatic, "", kStatusLine, kSunkenLine, 5, 185, 280, 15),
    Control(kButton, "Recognition settings", IDC_STATIC, WS_VISIBLE | BS_GROUPBOX, 5, 65, 230, 112),
    Control(kEdit, "", kMinDurationEdit, kPathEdit, 180, 155, 32, 15),
    Control(kEdit, "", kTickEdit, kPathEdit, 180, 135, 32, 15),
    Control(kStatic, "Time Tick, in milliseconds", IDC_STATIC, kLabel, 65, 137, 111, 10),
    Control(kStatic, "Minimal note duration, in time ticks", IDC_STATIC, kLabel, 39, 159, 130, 10),
}};

// --- Processing dialog 105 --------------------------------------------------------------------

constexpr std::array<DialogItemTemplate, 6> kProcessingItems = {{
    Control(kButton, "Cancel", kCancelButton, kPushButton, 40, 65, 120, 14),
    Control(kProgress, "Progress1", kProgressBar, WS_VISIBLE | WS_BORDER, 7, 36, 183, 15),
    Control(kStatic, "Source:", IDC_STATIC, kLabel, 10, 5, 30, 10),
    Control(kStatic, "Target:", IDC_STATIC, kLabel, 10, 20, 30, 10),
    Control(kStatic, "Source.mid", kSourceNameLabel, kLabel, 45, 5, 135, 10),
    Control(kStatic, "Target.mid", kTargetNameLabel, kLabel, 45, 20, 135, 10),
}};

// Where the two popup dialogs open, in dialog units from the owner's client area.
constexpr int kAboutLeft = 50;
// The box covers 50 + 187 = 237 of the main dialog's 292 units across and 30 + 150 = 180 of its
// 202 down, so it opens within it.
constexpr int kAboutTop = 30;
constexpr int kProcessingLeft = 45;
// Likewise 45 + 197 = 242 across and 50 + 95 = 145 down.
constexpr int kProcessingTop = 50;

}  // namespace

// Tries all five registrations even when an early one is refused, and reports the combined
// outcome.
bool RegisterProgramResources() {
  const MenuTemplate menu{.popups = kMenuPopups};
  // WS_CHILD makes this a pane inside another window, so it has no caption. The size must hold the
  // lowest and widest row, the status line, which ends at 185 + 15 = 200 down and 5 + 280 = 285
  // across.
  const DialogTemplate mainDialog{
      .style = WS_CHILD | WS_VISIBLE | DS_MODALFRAME, .cx = 292, .cy = 202, .items = kMainItems};
  // WS_SYSMENU gives the box a close button beside its OK button.
  const DialogTemplate aboutBox{.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                .x = kAboutLeft,
                                .y = kAboutTop,
                                .cx = 187,
                                .cy = 150,
                                .caption = "About Tonoscribe",
                                .items = kAboutItems};
  // No WS_SYSMENU: the processing dialog has no close button.
  const DialogTemplate processing{.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                  .x = kProcessingLeft,
                                  .y = kProcessingTop,
                                  .cx = 197,
                                  .cy = 95,
                                  .caption = "Processing...",
                                  .items = kProcessingItems};
  // The icon goes in ahead of the About box, which refers to it by number.
  bool ok = RegisterIconResource(kIconResource, ProgramIcon()) != FALSE;
  // The call stands to the left of ok because && skips its right side once the left is false; the
  // other way round, one refusal would leave the later resources unregistered.
  ok = RegisterMenuResource(kMenuResource, menu) != FALSE && ok;
  ok = RegisterDialogResource(kMainDialogResource, mainDialog) != FALSE && ok;
  ok = RegisterDialogResource(kAboutDialogResource, aboutBox) != FALSE && ok;
  ok = RegisterDialogResource(kProcessingDialogResource, processing) != FALSE && ok;
  // If only the menu was refused, ok became false there and stayed false through the three dialogs
  // that succeeded.
  return ok;
}

}  // namespace tono::ui
