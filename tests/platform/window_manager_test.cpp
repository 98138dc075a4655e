// SPDX-License-Identifier: GPL-3.0-or-later
// What a desktop with a window manager and a theme sees of the layer's windows: owned windows
// are transient dialogs, close requests reach the window that decides, Tab shows where the
// focus is, and a theme changes none of the pixels.
#include <QColor>
#include <QImage>

#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

// Looks at the layer's windows from the desktop's side: ownership, close requests, the focus frame
// and the pixels under a theme. Most of it works on a small dialog built from kBoxTemplate, which
// MakeBox creates for the owner window made in SetUp. The dialog's procedure collects command ids
// in a list at file scope, while plain windows report through the probe's log. Pixel tests take an
// image first, change the state and compare.
constexpr WORD kBox = 110;
constexpr int kFirst = 1001;
constexpr int kSecond = 1002;
constexpr int kField = 1003;

// The items with WS_TABSTOP are reached by Tab in the order of this table: First, Second, then the
// field. The label has no tab stop and is passed over.
const DialogItemTemplate kBoxItems[] = {
    {.className = "button",
     .text = "First",
     .id = kFirst,
     .style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
     .x = 10,
     .y = 10,
     .cx = 50,
     .cy = 14},
    {.className = "button",
     .text = "Second",
     .id = kSecond,
     .style = WS_VISIBLE | WS_TABSTOP,
     .x = 70,
     .y = 10,
     .cx = 50,
     .cy = 14},
    {.className = "edit",
     .text = "20",
     .id = kField,
     .style = WS_VISIBLE | WS_BORDER | WS_TABSTOP,
     .x = 10,
     .y = 30,
     .cx = 40,
     .cy = 14},
    {.className = "static",
     .text = "Time Tick, in milliseconds",
     .style = WS_VISIBLE,
     .x = 10,
     .y = 50,
     .cx = 110,
     .cy = 10},
};
// No WS_SYSMENU: no close button, as the processing dialog.
const DialogTemplate kBoxTemplate{.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                  .cx = 130,
                                  .cy = 70,
                                  .caption = "Box",
                                  .items = kBoxItems};

// At file scope because the dialog procedure has no context of its own; SetUp empties it for each
// test.
std::vector<WPARAM> commands;

// TRUE marks a message as handled. For WM_INITDIALOG it also leaves the first focus to the dialog.
// Commands are recorded but never end the dialog, so a box stays open after IDCANCEL.
INT_PTR BoxProcedure(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
  return message == WM_COMMAND ? TRUE : FALSE;
}

class WindowManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    commands.clear();
    // A failed ASSERT here also keeps the test body from running, since it happens in SetUp.
    ASSERT_TRUE(RegisterDialogResource(kBox, kBoxTemplate));
    RegisterProbe("Probe", GetStockObject(LTGRAY_BRUSH));
    owner_ = MakeWindow(0, WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 50, 50, 400, 300);
  }

  // The template has no WS_VISIBLE, so the box must be shown explicitly. Without the dialog keys,
  // Tab and Esc would not be treated as dialog navigation. Calling this twice gives two separate
  // boxes with the same owner.
  HWND MakeBox() {
    HWND box = CreateDialogParamA(ProgramInstance(), MAKEINTRESOURCEA(kBox), owner_, BoxProcedure, 0);
    ShowWindow(box, SW_SHOW);
    EnableDialogKeys(box);
    Pump();
    return box;
  }

  HWND owner_ = nullptr;
};

TEST_F(WindowManagerTest, OwnedWindowsAreDialogsTransientForTheirOwner) {
  const HWND box = MakeBox();
  const HWND tool =
      MakeWindow(WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 100, 50, owner_);
  struct Case {
    const char* name;
    HWND window;
    HWND transientFor;
    bool ownedType;
  };
  const Case cases[] = {
      {"the owner", owner_, nullptr, false},
      {"an owned dialog", box, owner_, true},
      {"an owned tool window", tool, owner_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::WindowInfo info = test::Describe(c.window);
    EXPECT_EQ(info.transientFor, c.transientFor);
    EXPECT_EQ(info.ownedType, c.ownedType);
    // An owned window must not be reported as modal, or the desktop could block its owner.
    EXPECT_FALSE(info.modalForWindowManager) << "modeless";
  }
}

TEST_F(WindowManagerTest, CloseRequestsReachTheWindowThatDecides) {
  struct Case {
    const char* name;
    DWORD style;
    bool disabled;
    bool getsClose;
    bool stays;
  };
  // The last case parts receiving from obeying: the disabled window gets its WM_CLOSE but is still
  // there afterwards.
  const Case cases[] = {
      {"with a close button", WS_CAPTION | WS_SYSMENU, false, true, false},
      {"without a close button", WS_POPUP | WS_CAPTION, false, false, true},
      {"disabled, with a close button", WS_CAPTION | WS_SYSMENU, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log().clear();
    const HWND window = MakeWindow(0, c.style | WS_VISIBLE, 20, 20, 120, 80);
    if (c.disabled) EnableWindow(window, FALSE);
    ASSERT_TRUE(test::RequestClose(window));
    Pump();
    EXPECT_EQ(Received(window, WM_CLOSE).size(), c.getsClose ? 1u : 0u);
    EXPECT_EQ(test::Describe(window).exists, c.stays);
    // Windows that survived their request are removed here, so that they do not stand beside those
    // of the next case.
    if (c.stays) DestroyWindow(window);
  }
  // A dialog without a close button gets its cancel command, as from Esc.
  const HWND box = MakeBox();
  ASSERT_TRUE(test::RequestClose(box));
  Pump();
  ASSERT_TRUE(test::PressKey(box, test::Key::Escape));
  Pump();
  // One IDCANCEL comes from the close request and one from Esc. The second also shows that the
  // first did not close the box.
  EXPECT_EQ(commands, (std::vector<WPARAM>{IDCANCEL, IDCANCEL}));
}

TEST_F(WindowManagerTest, TabShowsTheFocusFrameAndAClickDoesNot) {
  const HWND box = MakeBox();
  const HWND second = GetDlgItem(box, kSecond);
  // Taken while Second has no focus, as the picture to compare with after Tab.
  const QImage unfocused = test::ClientPixels(second);
  ASSERT_TRUE(test::PressKey(box, test::Key::Tab));
  Pump();
  ASSERT_TRUE(test::Describe(second).hasFocus);
  EXPECT_TRUE(test::ShowsKeyboardFocus(second));
  EXPECT_NE(test::ClientPixels(second), unfocused) << "the frame is drawn";
  // Going back must show the frame on First as well, so it does not depend on the direction.
  ASSERT_TRUE(test::PressKey(box, test::Key::ShiftTab));
  Pump();
  EXPECT_TRUE(test::ShowsKeyboardFocus(GetDlgItem(box, kFirst)));
  // Focus given as a click gives it: no frame.
  ASSERT_TRUE(test::FocusControl(second));
  Pump();
  EXPECT_TRUE(test::Describe(second).hasFocus);
  // Having the focus and showing it are separate states: the control has the focus here, but no
  // frame.
  EXPECT_FALSE(test::ShowsKeyboardFocus(second));
}

TEST_F(WindowManagerTest, ADesktopThemeChangesNoneOfTheWindowsPixels) {
  const HWND box = MakeBox();
  const QImage before = test::WindowPixels(box);
  {
    // Set while the window is open, as a theme's settings arrive after the start.
    test::DesktopTheme theme;
    // Gives the open box the chance to react to the theme before its pixels are compared.
    Pump();
    EXPECT_EQ(test::WindowPixels(box), before);
    // And for a window made under the theme.
    const HWND later = MakeBox();
    EXPECT_EQ(test::WindowPixels(later), before);
    // The field's text is dark on light.
    const QImage field = test::ClientPixels(GetDlgItem(later, kField));
    // Starts at the lightest grey and keeps the minimum, so one dark pixel of the text is enough
    // to bring it below 0x40.
    int darkest = 255;
    for (int y = 0; y < field.height(); ++y) {
      for (int x = 0; x < field.width(); ++x) darkest = std::min(darkest, qGray(field.pixel(x, y)));
    }
    EXPECT_LT(darkest, 0x40);
    // Two pixels from the right edge at half height, beyond the short text "20", so this samples
    // the field's background.
    EXPECT_GT(qGray(field.pixel(field.width() - 2, field.height() / 2)), 0xE0);
  }
}

}  // namespace
}  // namespace tono::platform::testing
