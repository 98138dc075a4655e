#include "ui/resources.h"

#include <array>

#include "platform/platform.h"
#include "ui/program_icon.h"
#include "ui/resource_ids.h"

namespace tono::ui {
namespace {

using namespace tono::platform;

constexpr const char* kButton = "button";
constexpr const char* kEdit = "edit";
constexpr const char* kStatic = "static";
constexpr const char* kProgress = "msctls_progress32";

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kPathEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kPushButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// --- Menu 101 ---------------------------------------------------------------------------------

constexpr std::array<MenuItemTemplate, 1> kFileItems = {{{"E&xit", kCommandExit}}};
constexpr std::array<MenuItemTemplate, 1> kHelpItems = {{{"&About Tonoscribe", kCommandAbout}}};
constexpr std::array<MenuPopupTemplate, 2> kMenuPopups = {{
    {"&File", kFileItems},
    {"&Help", kHelpItems},
}};

// --- About box 104 ----------------------------------------------------------------------------

constexpr std::array<DialogItemTemplate, 9> kAboutItems = {{
    {.className = kButton, .text = "OK", .id = kAboutOk,
     .style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 65, .y = 110, .cx = 50, .cy = 14},
    {.className = kStatic, .style = WS_VISIBLE | SS_ICON, .x = 15, .y = 10, .cx = 18, .cy = 20,
     .icon = kIconResource},
    {.className = kStatic, .text = "Tonoscribe", .style = kLabel, .x = 65, .y = 10, .cx = 65,
     .cy = 10},
    {.className = kStatic, .text = "For Windows 95/98/NT", .style = kLabel, .x = 55, .y = 25,
     .cx = 110, .cy = 10},
    {.className = kStatic, .text = "Version 2.0", .style = kLabel, .x = 75, .y = 35, .cx = 50,
     .cy = 10},
    {.className = kStatic, .text = "Released 2026", .style = kLabel, .x = 55, .y = 50,
     .cx = 60, .cy = 8},
    {.className = kStatic, .text = "The Tonoscribe developers",
     .style = WS_VISIBLE | SS_LEFTNOWORDWRAP, .x = 20, .y = 65, .cx = 145, .cy = 10},
    {.className = kStatic, .text = "Contact: see README.md", .style = kLabel, .x = 35,
     .y = 80, .cx = 130, .cy = 10},
    {.className = kStatic, .text = "in the Tonoscribe sources", .style = kLabel, .x = 40,
     .y = 95, .cx = 125, .cy = 10},
}};

// --- Main dialog 102 --------------------------------------------------------------------------

constexpr std::array<DialogItemTemplate, 16> kMainItems = {{
    {.className = kStatic, .text = "Source file: ", .style = kLabel, .x = 5, .y = 5, .cx = 90,
     .cy = 10},
    {.className = kEdit, .id = kSourceEdit, .style = kPathEdit, .x = 5, .y = 15, .cx = 210,
     .cy = 15},
    {.className = kButton, .text = "Browse", .id = kSourceBrowse, .style = kPushButton,
     .x = 225, .y = 15, .cx = 55, .cy = 15},
    {.className = kButton, .text = "Browse", .id = kTargetBrowse, .style = kPushButton,
     .x = 225, .y = 45, .cx = 55, .cy = 15},
    {.className = kEdit, .id = kTargetEdit, .style = kPathEdit, .x = 5, .y = 45, .cx = 210,
     .cy = 15},
    {.className = kStatic, .text = "Target file: ", .style = kLabel, .x = 5, .y = 35, .cx = 90,
     .cy = 10},
    {.className = kStatic, .id = kPreview, .style = WS_VISIBLE | SS_SUNKEN,
     .exStyle = WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, .x = 13, .y = 74,
     .cx = 175, .cy = 55},
    {.className = kButton, .text = "  Show Equalizer", .id = kEqualizerToggle,
     .style = kPushButton | BS_MULTILINE | BS_CENTER, .x = 192, .y = 75, .cx = 37, .cy = 52},
    {.className = kButton, .text = "GO!", .id = kGoButton, .style = kPushButton | WS_DISABLED,
     .x = 245, .y = 70, .cx = 35, .cy = 50},
    {.className = kButton, .text = "Exit", .id = kExitButton, .style = kPushButton, .x = 245,
     .y = 130, .cx = 35, .cy = 50},
    {.className = kStatic, .id = kStatusLine, .style = WS_VISIBLE | SS_SUNKEN | SS_LEFTNOWORDWRAP,
     .x = 5, .y = 185, .cx = 280, .cy = 15},
    {.className = kButton, .text = "Recognition settings", .style = WS_VISIBLE | BS_GROUPBOX,
     .x = 5, .y = 65, .cx = 230, .cy = 112},
    {.className = kEdit, .id = kMinDurationEdit, .style = kPathEdit, .x = 180, .y = 155,
     .cx = 32, .cy = 15},
    {.className = kEdit, .id = kTickEdit, .style = kPathEdit, .x = 180, .y = 135, .cx = 32,
     .cy = 15},
    {.className = kStatic, .text = "Time Tick, in milliseconds", .style = kLabel, .x = 65,
     .y = 137, .cx = 111, .cy = 10},
    {.className = kStatic, .text = "Minimal note duration, in time ticks", .style = kLabel,
     .x = 39, .y = 159, .cx = 130, .cy = 10},
}};

// --- Processing dialog 105 --------------------------------------------------------------------

constexpr std::array<DialogItemTemplate, 6> kProcessingItems = {{
    {.className = kButton, .text = "Cancel", .id = kCancelButton, .style = kPushButton,
     .x = 40, .y = 65, .cx = 120, .cy = 14},
    {.className = kProgress, .text = "Progress1", .id = kProgressBar,
     .style = WS_VISIBLE | WS_BORDER, .x = 7, .y = 36, .cx = 183, .cy = 15},
    {.className = kStatic, .text = "Source:", .style = kLabel, .x = 10, .y = 5, .cx = 30,
     .cy = 10},
    {.className = kStatic, .text = "Target:", .style = kLabel, .x = 10, .y = 20, .cx = 30,
     .cy = 10},
    {.className = kStatic, .text = "Source.mid", .id = kSourceNameLabel, .style = kLabel,
     .x = 45, .y = 5, .cx = 135, .cy = 10},
    {.className = kStatic, .text = "Target.mid", .id = kTargetNameLabel, .style = kLabel,
     .x = 45, .y = 20, .cx = 135, .cy = 10},
}};

// Where the two popup dialogs open, in dialog units from the owner's client area.
constexpr int kAboutLeft = 50;
constexpr int kAboutTop = 30;
constexpr int kProcessingLeft = 45;
constexpr int kProcessingTop = 50;

}  // namespace

bool RegisterProgramResources() {
  const MenuTemplate menu{.popups = kMenuPopups};
  const DialogTemplate mainDialog{.style = WS_CHILD | WS_VISIBLE | DS_MODALFRAME,
                                  .cx = 292,
                                  .cy = 202,
                                  .items = kMainItems};
  const DialogTemplate aboutBox{.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                .x = kAboutLeft,
                                .y = kAboutTop,
                                .cx = 187,
                                .cy = 135,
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
  bool ok = RegisterIconResource(kIconResource, ProgramIcon()) != FALSE;
  ok = RegisterMenuResource(kMenuResource, menu) != FALSE && ok;
  ok = RegisterDialogResource(kMainDialogResource, mainDialog) != FALSE && ok;
  ok = RegisterDialogResource(kAboutDialogResource, aboutBox) != FALSE && ok;
  ok = RegisterDialogResource(kProcessingDialogResource, processing) != FALSE && ok;
  return ok;
}

}  // namespace tono::ui
