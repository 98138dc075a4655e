// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from templates and their controls: modeless child dialogs, modal dialogs with their
// inner loop, keyboard commands, edits, progress bars, statics and icons.

#include <QColor>
#include <algorithm>

#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

// Builds dialogs from the templates below and checks their layout, focus, commands, modal loop and
// painting. Before each test the fixture clears dialogLog, registers both templates and the icon,
// and opens a parent window. RecordingDialog is the dialog procedure: it writes what it receives
// into dialogLog, and the tests compare that with what they expect. Modeless tests use Pump to get
// queued messages handled, while tests that act inside a running modal loop pass their steps to
// RunWithScript as a second function. Ids, item order and the caption are all relied on by the
// tests.
constexpr WORD kChildDialog = 102;
constexpr WORD kModalDialog = 104;
constexpr WORD kIcon = 103;

// The order matters: item 0 has no id and is found with NthChild(dialog, 0), and the two tab
// stops, 1000 and then 1009, set the default focus and the Tab order. Positions and sizes are in
// dialog units, not pixels.
const DialogItemTemplate kChildItems[] = {
    {.className = "static",
     .text = "Source file: ",
     .style = WS_VISIBLE,
     .x = 5,
     .y = 5,
     .cx = 90,
     .cy = 10},
    {.className = "edit",
     .id = 1000,
     .style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
     .x = 5,
     .y = 15,
     .cx = 210,
     .cy = 15},
    {.className = "button",
     .text = "GO!",
     .id = 1009,
     .style = WS_VISIBLE | WS_TABSTOP,
     .x = 245,
     .y = 70,
     .cx = 35,
     .cy = 50},
    {.className = "static",
     .id = 1012,
     .style = WS_VISIBLE | SS_SUNKEN | SS_LEFTNOWORDWRAP,
     .x = 5,
     .y = 185,
     .cx = 280,
     .cy = 15},
    {.className = "button",
     .text = "Recognition settings",
     .style = WS_VISIBLE | BS_GROUPBOX,
     .x = 5,
     .y = 65,
     .cx = 230,
     .cy = 112},
    {.className = "msctls_progress32",
     .text = "Progress1",
     .id = 1014,
     .style = WS_VISIBLE | WS_BORDER,
     .x = 7,
     .y = 36,
     .cx = 183,
     .cy = 15},
};
const DialogTemplate kChild{
    .style = WS_CHILD | WS_VISIBLE | DS_MODALFRAME, .cx = 292, .cy = 202, .items = kChildItems};

// The icon has no id and is looked up as child 1, so it must stay second. OK carries
// BS_DEFPUSHBUTTON and Other does not, which lets a test tell the focused button from the default
// one.
const DialogItemTemplate kModalItems[] = {
    {.className = "button",
     .text = "OK",
     .id = IDOK,
     .style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
     .x = 65,
     .y = 110,
     .cx = 50,
     .cy = 14},
    {.className = "static",
     .style = WS_VISIBLE | SS_ICON,
     .x = 15,
     .y = 10,
     .cx = 18,
     .cy = 20,
     .icon = kIcon},
    {.className = "button",
     .text = "Other",
     .id = 1017,
     .style = WS_VISIBLE | WS_TABSTOP,
     .x = 65,
     .y = 90,
     .cx = 50,
     .cy = 14},
};
// The scripts find this dialog by its caption, so a change here must be made in their
// FindWindowByText calls too.
const DialogTemplate kModal{.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                            .x = 20,
                            .y = 20,
                            .cx = 187,
                            .cy = 135,
                            .caption = "About Tonoscribe",
                            .items = kModalItems};

// A COLORREF holds red in its low byte, so 0x0000FF is red and 0x00FF00 green. The digits in the
// rows are indexes into this table, and a dot is a transparent pixel.
const COLORREF kIconPalette[] = {0x000000, 0x0000FF, 0x00FF00};
// 32 x 32: red top half, green bottom half, a transparent top-left pixel.
const LPCSTR kIconRows[] = {
    ".1111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "11111111111111111111111111111111", "11111111111111111111111111111111",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
    "22222222222222222222222222222222", "22222222222222222222222222222222",
};

// What the dialog procedures saw.
struct DialogLog {
  // Grows with each call of the procedure, whatever the message, so a test can search it for one
  // that should have got through.
  std::vector<UINT> messages;
  // The low words of the WM_COMMAND parameters, in order of arrival. Notification codes in the
  // high word are not kept.
  std::vector<int> commands;
  // The wParam of WM_INITDIALOG: the handle of the control that is about to get the default focus.
  WPARAM initFocus = 0;
  LPARAM initParam = 0;
  HWND handle = nullptr;
  // What WM_INITDIALOG answers. TRUE lets the dialog set the default focus; FALSE would mean that
  // the procedure has placed the focus itself.
  INT_PTR initResult = TRUE;
  // Must be set in the test body, before the dialog is created, because SetUp resets the whole
  // log.
  bool quitOnInit = false;
};
// Global because RecordingDialog is a plain function without an object to write to. In the
// scripted tests the dialog's thread appends to it while the script waits on it.
DialogLog dialogLog;

// FALSE means "not handled" and leaves the message to the default dialog handling. TRUE is
// returned for IDOK, and WM_INITDIALOG returns the configured answer.
INT_PTR RecordingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogLog.messages.push_back(message);
  if (message == WM_INITDIALOG) {
    dialogLog.handle = dialog;
    dialogLog.initFocus = wParam;
    dialogLog.initParam = lParam;
    // The quit is posted before the modal loop has fetched its first message, so the loop has to
    // notice it without any input.
    if (dialogLog.quitOnInit) PostQuitMessage(0);
    return dialogLog.initResult;
  }
  if (message == WM_COMMAND) {
    dialogLog.commands.push_back(LOWORD(wParam));
    // Like the About box: only "OK" (or Enter) ends it.
    if (LOWORD(wParam) == IDOK) {
      // The 1 becomes the return value of DialogBoxParamA, which tells this ending apart from a
      // quit (0) and a failed creation (-1).
      EndDialog(dialog, 1);
      return TRUE;
    }
  }
  return FALSE;
}

// The n-th child of `parent` in creation order.
HWND NthChild(HWND parent, int n) {
  for (HWND window : test::AllWindows()) {
    // The test of the parent comes first, so n counts down only on children of `parent` and
    // windows of other parents do not shift the index. With too few children the loop runs out and
    // the result is null.
    if (test::Describe(window).parent == parent && n-- == 0) return window;
  }
  return nullptr;
}

// Converts dialog units to pixels, rounding halves up by adding half the divisor before the
// division. With a base of 7, 210 units across give (1470 + 2) / 4 = 368, where the exact value is
// 367.5. The rounding holds for values that are not negative.
int Scale(int units, int base, int divisor) {
  return (units * base + divisor / 2) / divisor;
}

// Gives each test a fresh log, registered templates and a visible parent. A failed ASSERT in SetUp
// keeps the test body from running, so the tests need not check the registrations again.
class DialogTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dialogLog = DialogLog{};
    ASSERT_TRUE(RegisterDialogResource(kChildDialog, kChild));
    ASSERT_TRUE(RegisterDialogResource(kModalDialog, kModal));
    ASSERT_TRUE(RegisterIconResource(kIcon, IconTemplate{32, 32, kIconPalette, kIconRows}));
    // The class has to be registered before a window of it can be made, so this comes before
    // MakeWindow.
    RegisterProbe("Probe", GetStockObject(LTGRAY_BRUSH));
    parent_ = MakeWindow(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 450);
  }

  HWND MakeChildDialog() {
    return CreateDialogParamA(ProgramInstance(), MAKEINTRESOURCEA(kChildDialog), parent_,
                              RecordingDialog, 0);
  }

  HWND parent_ = nullptr;
};

// The other tests scale by whatever DialogBaseUnits returns and would pass with another font; this
// one fixes the numbers. With 7 and 13 the child template of 292 x 202 units gets a client area of
// 511 x 328 pixels.
TEST_F(DialogTest, TheDialogFontIsPinnedSoLayoutsAreTheSameEverywhere) {
  POINT units = test::DialogBaseUnits();
  EXPECT_EQ(units.x, 7);
  EXPECT_EQ(units.y, 13);
}

TEST_F(DialogTest, AModelessChildDialogIsLaidOutInDialogUnitsAndInitialised) {
  HWND dialog = CreateDialogParamA(ProgramInstance(), MAKEINTRESOURCEA(kChildDialog), parent_,
                                   RecordingDialog, 1234);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialogLog.handle, dialog);  // WM_INITDIALOG ran before the call returned
  EXPECT_EQ(dialogLog.initParam, 1234);
  HWND edit = GetDlgItem(dialog, 1000);
  // The static before the edit has no WS_TABSTOP, so the edit is the first control that can take
  // the focus.
  EXPECT_EQ(dialogLog.initFocus, reinterpret_cast<WPARAM>(edit));
  EXPECT_TRUE(test::Describe(edit).hasFocus);  // TRUE from WM_INITDIALOG: the default focus

  test::WindowInfo info = test::Describe(dialog);
  EXPECT_EQ(info.className, "#32770");
  EXPECT_EQ(info.parent, parent_);
  EXPECT_TRUE(info.visible);
  POINT units = test::DialogBaseUnits();
  EXPECT_EQ(info.clientRect.right, Scale(292, units.x, 4));
  EXPECT_EQ(info.clientRect.bottom, Scale(202, units.y, 8));
  // A modal frame of 3 pixels around the client area.
  EXPECT_EQ(info.windowRect.right - info.windowRect.left, Scale(292, units.x, 4) + 6);

  RECT dialogRect = info.windowRect;
  RECT editRect;
  GetWindowRect(edit, &editRect);
  // Taking off the 3 pixels of frame turns the distance between window corners into a client
  // position: 5 units across give 9 pixels, and 15 units down give 24.
  EXPECT_EQ(editRect.left - dialogRect.left - 3, Scale(5, units.x, 4));
  EXPECT_EQ(editRect.top - dialogRect.top - 3, Scale(15, units.y, 8));
  EXPECT_EQ(editRect.right - editRect.left, Scale(210, units.x, 4));
  EXPECT_EQ(editRect.bottom - editRect.top, Scale(15, units.y, 8));
  EXPECT_EQ(test::Describe(GetDlgItem(dialog, 1009)).text, "GO!");
  EXPECT_EQ(GetDlgItem(dialog, 4711), nullptr);
  // A message to a control that does not exist gives 0 instead of reaching some other window.
  EXPECT_EQ(SendDlgItemMessageA(dialog, 4711, WM_GETTEXT, 0, 0), 0);
}

TEST_F(DialogTest, DialogProceduresGetTheirCommandsAndFalseLeavesTheDefault) {
  HWND dialog = MakeChildDialog();
  ASSERT_TRUE(test::ClickButton(GetDlgItem(dialog, 1009)));
  Pump();
  // The braces make a list with the single element 1009, so a second command from the same click
  // would fail the comparison.
  EXPECT_EQ(dialogLog.commands, std::vector<int>{1009});
  // The procedure returned FALSE for WM_PAINT: the default painted the dialog's face.
  QImage pixels = test::ClientPixels(dialog);
  ASSERT_FALSE(pixels.isNull());
  // Pixel (1, 1) is clear of the controls: the nearest one starts 5 units in, at pixel (9, 8).
  EXPECT_EQ(QColor(pixels.pixel(1, 1)), QColor(192, 192, 192));
  // A click on the group box's empty inside goes through to the dialog.
  POINT units = test::DialogBaseUnits();
  // 100 units each way is pixel (175, 163). The group box spans 5 to 235 by 65 to 177 units, and
  // no other control of the template covers that point.
  ASSERT_TRUE(
      test::Mouse(dialog, WM_LBUTTONDOWN, Scale(100, units.x, 4), Scale(100, units.y, 8), 0));
  Pump();
  EXPECT_NE(std::find(dialogLog.messages.begin(), dialogLog.messages.end(), WM_LBUTTONDOWN),
            dialogLog.messages.end());
}

TEST_F(DialogTest, ModelessDialogsGetNoKeyboardCommands) {
  HWND dialog = MakeChildDialog();
  test::PressKey(GetDlgItem(dialog, 1000), test::Key::Enter);
  test::PressKey(GetDlgItem(dialog, 1000), test::Key::Escape);
  // Without the pump the list could be empty merely because the keys had not been handled yet.
  Pump();
  EXPECT_TRUE(dialogLog.commands.empty());
}

// With the dialog keys, Tab goes round the tab stops that take input, in template order.
TEST_F(DialogTest, AModelessDialogWithDialogKeysMovesTheFocusAndTakesEnter) {
  HWND dialog = MakeChildDialog();
  EXPECT_FALSE(EnableDialogKeys(parent_)) << "not a dialog";
  ASSERT_TRUE(EnableDialogKeys(dialog));
  HWND edit = GetDlgItem(dialog, 1000);
  HWND go = GetDlgItem(dialog, 1009);
  // The expected Tab sequence below starts from the edit, so the focus is put there explicitly.
  ASSERT_TRUE(test::FocusControl(edit));
  // Sends one key and tells which of the two tab stops has the focus afterwards. If neither has it
  // the result is null, so a lost focus fails the comparison as well.
  const auto focusAfter = [&](test::Key key) {
    test::PressKey(dialog, key);
    Pump();
    return test::Describe(edit).hasFocus ? edit : test::Describe(go).hasFocus ? go : nullptr;
  };
  EXPECT_EQ(focusAfter(test::Key::Tab), go);
  EXPECT_EQ(focusAfter(test::Key::Tab), edit) << "round the end";
  EXPECT_EQ(focusAfter(test::Key::ShiftTab), go);
  EXPECT_EQ(focusAfter(test::Key::ShiftTab), edit);
  // The focus is on the edit at this point. With the button disabled the edit is the only stop
  // left, and Tab comes round to it again.
  EnableWindow(go, FALSE);
  EXPECT_EQ(focusAfter(test::Key::Tab), edit) << "a disabled button is passed over";
  EnableWindow(go, TRUE);

  // No default button in this template: Enter in the field gives IDOK.
  test::PressKey(dialog, test::Key::Enter);
  Pump();
  // The exact match also shows that the Tab presses gave no commands. The inner parentheses keep
  // the braces in one macro argument, which a list with commas needs.
  EXPECT_EQ(dialogLog.commands, (std::vector<int>{IDOK}));
}

TEST_F(DialogTest, AModalDialogDisablesItsOwnerUntilItEndsAndReturnsTheResult) {
  // The script runs on a second thread while this one sits in the dialog's loop.
  test::WindowInfo ownerDuring;
  std::vector<int> commandsBeforeEnter;
  bool dialogLeftOpen = false;
  INT_PTR result = 0;
  test::RunWithScript(
      [&] {
        result = DialogBoxParamA(ProgramInstance(), MAKEINTRESOURCEA(kModalDialog), parent_,
                                 RecordingDialog, 0);
        return 0;
      },
      [&] {
        ASSERT_TRUE(
            test::PumpUntil([] { return test::FindWindowByText("About Tonoscribe"); }, 5000));
        HWND dialog = test::FindWindowByText("About Tonoscribe");
        // Read while the dialog is open, since the owner is enabled again by the time
        // DialogBoxParamA returns.
        ownerDuring = test::Describe(parent_);
        test::PressKey(dialog, test::Key::Escape);
        test::ClickCloseButton(dialog);
        // Both keys must have given their command before the copy is taken, or the list could be
        // one short.
        test::PumpUntil([] { return dialogLog.commands.size() >= 2; }, 5000);
        // RecordingDialog appends on the UI thread, so the vector is copied there and not from the
        // script's thread.
        test::RunOnUiThread([&] { commandsBeforeEnter = dialogLog.commands; });
        dialogLeftOpen = test::Describe(dialog).visible;
        // OK is the default button, so Enter gives IDOK, the one command that makes
        // RecordingDialog end the dialog and lets the first function return.
        test::PressKey(dialog, test::Key::Enter);
      });
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(ownerDuring.enabled);
  EXPECT_TRUE(IsWindowEnabled(parent_));
  // Esc and the close button both give IDCANCEL, which this dialog ignores.
  EXPECT_EQ(commandsBeforeEnter, (std::vector<int>{IDCANCEL, IDCANCEL}));
  EXPECT_TRUE(dialogLeftOpen);
  EXPECT_EQ(dialogLog.commands.back(), IDOK);
  EXPECT_FALSE(test::Describe(dialogLog.handle).exists);  // destroyed on the way out
}

TEST_F(DialogTest, EnterGivesTheFocusedButtonOrElseTheDefaultButton) {
  test::RunWithScript(
      [&] {
        DialogBoxParamA(ProgramInstance(), MAKEINTRESOURCEA(kModalDialog), parent_, RecordingDialog,
                        0);
        return 0;
      },
      [&] {
        ASSERT_TRUE(
            test::PumpUntil([] { return test::FindWindowByText("About Tonoscribe"); }, 5000));
        HWND dialog = test::FindWindowByText("About Tonoscribe");
        HWND other = test::FindControl(dialog, 1017);
        test::FocusControl(other);
        test::PressKey(dialog, test::Key::Enter);
        // The first Enter has to be handled before the focus moves on, or it might be taken with
        // OK focused.
        test::PumpUntil([] { return !dialogLog.commands.empty(); }, 5000);
        test::FocusControl(test::FindControl(dialog, IDOK));
        test::PressKey(dialog, test::Key::Enter);
      });
  // Command 1017 does not end the dialog, so it is still open for the second Enter.
  EXPECT_EQ(dialogLog.commands, (std::vector<int>{1017, IDOK}));
}

TEST_F(DialogTest, AQuitInsideAModalDialogEndsItAndReachesTheOuterLoop) {
  // Set after SetUp has cleared the log and before the dialog exists.
  dialogLog.quitOnInit = true;
  INT_PTR result = DialogBoxParamA(ProgramInstance(), MAKEINTRESOURCEA(kModalDialog), parent_,
                                   RecordingDialog, 0);
  // EndDialog never ran, so there is no result of 1 to return.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(IsWindowEnabled(parent_));
  MSG message;
  // GetMessageA returns 0 only for WM_QUIT. The modal loop must hand the quit on after it has seen
  // it, or this call would wait for a message.
  EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(DialogTest, MissingTemplatesFail) {
  EXPECT_EQ(
      CreateDialogParamA(ProgramInstance(), MAKEINTRESOURCEA(999), parent_, RecordingDialog, 0),
      nullptr);
  EXPECT_EQ(DialogBoxParamA(ProgramInstance(), MAKEINTRESOURCEA(999), parent_, RecordingDialog, 0),
            -1);
  // A modal call that fails must not leave its owner disabled, as no dialog would be there to
  // enable it again.
  EXPECT_TRUE(IsWindowEnabled(parent_));
}

TEST_F(DialogTest, EditsLimitTypingButNotTheProgramsText) {
  HWND dialog = MakeChildDialog();
  HWND edit = GetDlgItem(dialog, 1000);
  ASSERT_TRUE(test::TypeText(edit, "take1.wav"));
  EXPECT_EQ(test::Describe(edit).text, "take1.wav");

  // The limit holds for typing only. The longer text already in the field stays until typing
  // replaces it, and of "12345" the first three characters are taken.
  SendMessageA(edit, EM_LIMITTEXT, 3, 0);
  test::TypeText(edit, "12345");
  EXPECT_EQ(test::Describe(edit).text, "123");
  SetWindowTextA(edit, "12345");
  EXPECT_EQ(test::Describe(edit).text, "12345");
  char buffer[5];
  // Five bytes hold four characters and the terminating zero, and the returned count leaves the
  // zero out.
  EXPECT_EQ(SendMessageA(edit, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 4);
  EXPECT_STREQ(buffer, "1234");

  EXPECT_TRUE(SendMessageA(edit, EM_SETREADONLY, TRUE, 0));
  EXPECT_TRUE(test::Describe(edit).readOnly);
  test::TypeText(edit, "9");
  EXPECT_EQ(test::Describe(edit).text, "12345");
  SetDlgItemTextA(dialog, 1000, "/snd/take1.WAV");  // the program can still set it
  EXPECT_EQ(test::Describe(edit).text, "/snd/take1.WAV");
  SendMessageA(edit, EM_SETREADONLY, FALSE, 0);
  // A limit of 0 does not forbid input but restores the largest limit, so the 7 typed next is
  // accepted.
  SendMessageA(edit, EM_LIMITTEXT, 0, 0);
  test::TypeText(edit, "7");
  EXPECT_EQ(test::Describe(edit).text, "7");
}

// One state of the field and the colours it should show. `readOnly` is set on the edit itself,
// `enabled` on the parent window.
struct EditLookCase {
  const char* name;
  bool readOnly;
  bool enabled;
  QRgb ground;
  QRgb text;  // the darkest pixel, where a stem covers it (within a little smoothing)
};

// A disabled field keeps its text readable: grey text (#808080) on the face colour.
TEST_F(DialogTest, EditsShowTheirTextOnWhiteOrTheFaceAndGreyWhenDisabled) {
  const EditLookCase cases[] = {
      {"editable", false, true, 0xFFFFFFFF, 0xFF000000},
      {"read-only", true, true, 0xFFC0C0C0, 0xFF000000},
      {"read-only, disabled", true, false, 0xFFC0C0C0, 0xFF808080},
      {"editable, disabled", false, false, 0xFFC0C0C0, 0xFF808080},
  };
  HWND dialog = MakeChildDialog();
  HWND edit = GetDlgItem(dialog, 1000);
  // The upright stems of these letters cover at least one pixel almost fully, so the darkest pixel
  // comes close to the real text colour.
  SetWindowTextA(edit, "HHHH IIII");
  for (const EditLookCase& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageA(edit, EM_SETREADONLY, c.readOnly ? TRUE : FALSE, 0);
    // As the processing dialog does it: the whole window is disabled, not the field.
    EnableWindow(parent_, c.enabled ? TRUE : FALSE);
    Pump();
    const QImage pixels = test::ClientPixels(edit);
    ASSERT_FALSE(pixels.isNull());
    // Near the right edge and halfway down, well past the end of the short text, so this is pure
    // background.
    EXPECT_EQ(pixels.pixel(pixels.width() - 2, pixels.height() / 2), c.ground);
    int darkest = 255;
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) {
        darkest = std::min(darkest, qGray(pixels.pixel(x, y)));
      }
    }
    // Grey text has to come out between 124 and 132, and black text at 4 or below, so the two
    // cannot be confused.
    EXPECT_NEAR(darkest, qGray(c.text), 4);
  }
  EnableWindow(parent_, TRUE);
}

TEST_F(DialogTest, ProgressBarsTakeSixteenBitRangesAndClampThePosition) {
  HWND dialog = MakeChildDialog();
  HWND bar = GetDlgItem(dialog, 1014);
  // 70000 & 0xFFFF is 70000 - 65536 = 4464, the upper end that is checked next. The call returns
  // the old range, here the default of 0 to 100.
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 70000 & 0xFFFF)), MAKELPARAM(0, 100));
  EXPECT_EQ(test::Describe(bar).progressUpper, 4464);
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 50, 0), 0);
  // Each PBM_SETPOS returns the position before it. 5000 lies above the range and is stored as
  // 4464.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 5000, 0), 50);
  EXPECT_EQ(test::Describe(bar).progressPosition, 4464);
  // The upper word is read as unsigned: 0xFFFF is 65535, not -1.
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 0xFFFF));
  EXPECT_EQ(test::Describe(bar).progressUpper, 65535);
}

// Whether any pixel of rows [from, to) is dark (text).
bool HasText(const QImage& pixels, int from, int to) {
  for (int y = from; y < std::min(to, pixels.height()); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      if (qGray(pixels.pixel(x, y)) < 100) return true;
    }
  }
  return false;
}

TEST_F(DialogTest, LabelsWrapAtWordsUnlessToldNotTo) {
  const int lineHeight = test::DialogBaseUnits().y;
  // The label is 60 pixels wide, too narrow for the whole text on one line, and three lines high,
  // so a wrapped second line has room to show.
  auto label = [&](DWORD style) {
    HWND window =
        CreateWindowExA(0, "static", "The Tonoscribe developers", WS_CHILD | WS_VISIBLE | style, 0,
                        0, 60, 3 * lineHeight, parent_, nullptr, ProgramInstance(), nullptr);
    Pump();
    return test::ClientPixels(window);
  };
  QImage wrapped = label(SS_LEFT);
  QImage oneLine = label(SS_LEFTNOWORDWRAP);
  EXPECT_TRUE(HasText(wrapped, 0, lineHeight));
  EXPECT_TRUE(HasText(wrapped, lineHeight, 2 * lineHeight));
  EXPECT_TRUE(HasText(oneLine, 0, lineHeight));
  // Covers both rows of text below the first, so text that wraps in spite of the style is caught
  // in either.
  EXPECT_FALSE(HasText(oneLine, lineHeight, 3 * lineHeight));
}

TEST_F(DialogTest, StaticsPaintTheirTextAndIconsTheirImageAtItsOwnSize) {
  HWND dialog = MakeChildDialog();
  Pump();
  QImage label = test::ClientPixels(NthChild(dialog, 0));
  ASSERT_FALSE(label.isNull());
  int dark = 0;
  for (int y = 0; y < label.height(); ++y) {
    for (int x = 0; x < label.width(); ++x) dark += qGray(label.pixel(x, y)) < 100 ? 1 : 0;
  }
  // A low count that shows text was drawn without depending on the exact shape of the letters.
  EXPECT_GT(dark, 10);
  EXPECT_EQ(QColor(label.pixel(label.width() - 1, label.height() - 1)), QColor(192, 192, 192));

  SetDlgItemTextA(dialog, 1012, "Ready.");
  Pump();
  EXPECT_EQ(test::Describe(GetDlgItem(dialog, 1012)).text, "Ready.");

  test::RunWithScript(
      [&] {
        DialogBoxParamA(ProgramInstance(), MAKEINTRESOURCEA(kModalDialog), parent_, RecordingDialog,
                        0);
        return 0;
      },
      [&] {
        ASSERT_TRUE(
            test::PumpUntil([] { return test::FindWindowByText("About Tonoscribe"); }, 5000));
        HWND about = test::FindWindowByText("About Tonoscribe");
        // Lets outstanding paints finish before the icon's pixels are read.
        test::PumpPending();
        HWND icon = NthChild(about, 1);
        test::WindowInfo info = test::Describe(icon);
        // The template asks for 18 x 20 units, which would be 32 x 33 pixels. A height of 32 shows
        // that the control took the size of its image.
        EXPECT_EQ(info.clientRect.right, 32);
        EXPECT_EQ(info.clientRect.bottom, 32);
        QImage pixels = test::ClientPixels(icon);
        EXPECT_EQ(QColor(pixels.pixel(0, 0)), QColor(192, 192, 192));  // transparent: the face
        EXPECT_EQ(QColor(pixels.pixel(5, 5)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(pixels.pixel(5, 20)), QColor(0, 255, 0));
        // Ends the modal loop; without it the first function would not return.
        test::PressKey(about, test::Key::Enter);
      });
}

}  // namespace
}  // namespace tono::platform::testing
