// SPDX-License-Identifier: GPL-3.0-or-later
// The message loop: quit, order of messages, commands from menus and buttons, mouse input
// without capture, painting and closing.

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/host_widget.h"
#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

// Drives the message loop from both ends and checks what arrives. A test makes windows of the
// probe class, causes something through a test helper or a Qt event, and then either lets Pump
// serve it or takes messages one by one with GetMessageA and DispatchMessageA. The probe's
// procedure logs what it is given, and Received filters that log by window and message. Counts run
// from the last time the log was cleared, so a test that pumps twice sees the sum of both rounds.
class MessageLoopTest : public PlatformTest {
 protected:
  void RegisterMenu() {
    // Static storage keeps these tables alive after the helper has returned.
    static const MenuItemTemplate kFile[] = {{"E&xit", 40001}};
    static const MenuItemTemplate kHelp[] = {{"&About Tonoscribe", 40002}};
    static const MenuPopupTemplate kPopups[] = {{"&File", kFile}, {"&Help", kHelp}};
    // A failed ASSERT leaves this helper but not the test that called it, which would go on
    // without the menu.
    ASSERT_TRUE(RegisterMenuResource(101, MenuTemplate{kPopups}));
  }

  // Two plain children side by side in a shown window: A at x 0..49, B at x 50..99.
  void MakeRow() {
    // The class has to be registered first, because MakeWindow creates windows of the class
    // "Probe" by default.
    RegisterProbe();
    top_ = MakeWindow(0, WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    a_ = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, 50, 80, top_);
    b_ = MakeWindow(0, WS_CHILD | WS_VISIBLE, 50, 0, 50, 80, top_);
    Pump();
    // Pumping before clearing drops the messages of creation and first painting, so the tests find
    // just the input they cause.
    Log().clear();
  }

  // Finds the Qt widget behind a handle by walking through all widgets of the application. The
  // cast skips widgets of other types, and the result is null when no host has the handle, so
  // callers check it before they use it.
  static detail::HostWidget* HostOf(HWND window) {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* host = dynamic_cast<detail::HostWidget*>(widget);
      if (host != nullptr && host->handle() == window) return host;
    }
    return nullptr;
  }

  // All three handles stay null until a test calls MakeRow.
  HWND top_ = nullptr;
  HWND a_ = nullptr;
  HWND b_ = nullptr;
};

// The quit is requested after the command is queued, so the loop must hand out the command first
// and end afterwards.
TEST_F(MessageLoopTest, PostedMessagesComeBeforeTheQuitWithItsExitCode) {
  RegisterMenu();
  RegisterProbe("Probe", nullptr, MAKEINTRESOURCEA(101));
  HWND window = MakeWindow(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  // Serves the messages of creation and first painting now; otherwise the GetMessageA below could
  // return one of them instead of the command.
  Pump();
  ASSERT_TRUE(test::ChooseMenuCommand(window, 40002));
  PostQuitMessage(3);
  MSG message;
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_COMMAND);
  EXPECT_EQ(message.hwnd, window);
  EXPECT_EQ(LOWORD(message.wParam), 40002);
  // A zero high word and a zero lParam mark a command from a menu. A button would put its
  // notification code and its handle there.
  EXPECT_EQ(HIWORD(message.wParam), 0);
  EXPECT_EQ(message.lParam, 0);
  // WM_COMMAND is no key message, so there is nothing to translate.
  EXPECT_FALSE(TranslateMessage(&message));
  DispatchMessageA(&message);
  EXPECT_EQ(Received(window, WM_COMMAND).size(), 1u);
  // GetMessageA returns false for WM_QUIT but still fills in the message, with the exit code 3 in
  // wParam.
  EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  int code = -1;
  // The request can still be read after the loop has taken WM_QUIT.
  EXPECT_TRUE(test::QuitPosted(&code));
  EXPECT_EQ(code, 3);
}

TEST_F(MessageLoopTest, MenuCommandsNeedAnEnabledWindowAndAKnownCommand) {
  RegisterMenu();
  RegisterProbe("Probe", nullptr, MAKEINTRESOURCEA(101));
  HWND window = MakeWindow(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  // The menus hold 40001 and 40002, so 40003 belongs to no item.
  EXPECT_FALSE(test::ChooseMenuCommand(window, 40003));
  EnableWindow(window, FALSE);
  EXPECT_FALSE(test::ChooseMenuCommand(window, 40001));
  EnableWindow(window, TRUE);
  EXPECT_TRUE(test::ChooseMenuCommand(window, 40001));
  Pump();
  // Three choices were made and one message arrived, so the two refused ones left nothing in the
  // queue.
  ASSERT_EQ(Received(window, WM_COMMAND).size(), 1u);
  EXPECT_EQ(Received(window, WM_COMMAND)[0].wParam, 40001u);
}

TEST_F(MessageLoopTest, ButtonClicksSendTheirIdAndHandleToTheParent) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND go = CreateWindowExA(0, "button", "GO!", WS_CHILD | WS_VISIBLE, 10, 10, 60, 80, top,
                            reinterpret_cast<HMENU>(1009), ProgramInstance(), nullptr);
  ASSERT_TRUE(test::ClickButton(go));
  Pump();
  ASSERT_EQ(Received(top, WM_COMMAND).size(), 1u);
  // Copied, because Received returns a temporary vector that is gone after this statement.
  const LoggedMessage command = Received(top, WM_COMMAND)[0];
  // The low word carries the id 1009 given as the menu argument at creation, the high word the
  // notification code.
  EXPECT_EQ(LOWORD(command.wParam), 1009);
  EXPECT_EQ(HIWORD(command.wParam), BN_CLICKED);
  EXPECT_EQ(command.lParam, reinterpret_cast<LPARAM>(go));

  EnableWindow(go, FALSE);
  EXPECT_FALSE(test::ClickButton(go));
  EnableWindow(go, TRUE);
  HWND disabled =
      CreateWindowExA(0, "button", "off", WS_CHILD | WS_VISIBLE | WS_DISABLED, 80, 10, 60, 20, top,
                      reinterpret_cast<HMENU>(1010), ProgramInstance(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(disabled));
  EXPECT_FALSE(test::ClickButton(disabled));
  // Disabled on the screen too, so that a real click does nothing.
  ASSERT_NE(HostOf(disabled), nullptr);
  // Without an ancestor to stop at, isEnabledTo looks up the parent chain as far as the window, so
  // a disabled host widget counts as well as a disabled button.
  EXPECT_FALSE(HostOf(disabled)->findChild<QPushButton*>()->isEnabledTo(nullptr));
  EnableWindow(top, FALSE);  // a disabled window blocks its buttons
  EXPECT_FALSE(test::ClickButton(go));
  // Enabled again, so that hiding the button is the one reason left for the next refusal.
  EnableWindow(top, TRUE);
  ShowWindow(go, SW_HIDE);
  EXPECT_FALSE(test::ClickButton(go));
  Pump();
  // Still the single command of the first click: none of the refused clicks reached the parent.
  EXPECT_EQ(Received(top, WM_COMMAND).size(), 1u);
}

TEST_F(MessageLoopTest, MouseInputGoesToTheWindowUnderThePointerWithoutCapture) {
  MakeRow();
  ASSERT_TRUE(test::Mouse(a_, WM_LBUTTONDOWN, 3, 10, MK_SHIFT));
  // Still holding the button, the pointer crosses into B: B gets the movement.
  ASSERT_TRUE(test::Mouse(a_, WM_MOUSEMOVE, 60, 20, MK_LBUTTON));
  ASSERT_TRUE(test::Mouse(b_, WM_LBUTTONUP, 15, 30, MK_LBUTTON));
  Pump();
  ASSERT_EQ(Received(a_, WM_LBUTTONDOWN).size(), 1u);
  const LoggedMessage press = Received(a_, WM_LBUTTONDOWN)[0];
  // The test passed MK_SHIFT alone; the pressed button's own flag is added to it.
  EXPECT_EQ(press.wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(GET_X_LPARAM(press.lParam), 3);
  EXPECT_EQ(GET_Y_LPARAM(press.lParam), 10);
  EXPECT_TRUE(Received(a_, WM_MOUSEMOVE).empty());
  ASSERT_EQ(Received(b_, WM_MOUSEMOVE).size(), 1u);
  // The point was given as x 60 relative to A. A starts at 0 in the parent and B at 50, so B sees
  // 60 - 50 = 10, while y stays 20 because both start at the top.
  EXPECT_EQ(GET_X_LPARAM(Received(b_, WM_MOUSEMOVE)[0].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(Received(b_, WM_MOUSEMOVE)[0].lParam), 20);
  ASSERT_EQ(Received(b_, WM_LBUTTONUP).size(), 1u);
  EXPECT_EQ(Received(b_, WM_LBUTTONUP)[0].wParam, 0u);  // the released button is gone
}

TEST_F(MessageLoopTest, QtMouseEventsBecomeMessagesRoutedByPosition) {
  MakeRow();
  detail::HostWidget* hostA = HostOf(a_);
  ASSERT_NE(hostA, nullptr);
  // Qt separates the button that caused an event from the buttons held after it. A press names the
  // left button in both places, the movement below names none as its cause.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 7), QPointF(5, 7), Qt::LeftButton,
                    Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(hostA, &press);
  // Qt keeps sending the movements to the pressed widget; the layer routes them by position.
  QMouseEvent move(QEvent::MouseMove, QPointF(70, 7), QPointF(70, 7), Qt::NoButton,
                   Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(hostA, &move);
  Pump();
  ASSERT_EQ(Received(a_, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Received(a_, WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON | MK_CONTROL);
  ASSERT_EQ(Received(b_, WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Received(b_, WM_MOUSEMOVE)[0].wParam, MK_LBUTTON | MK_RBUTTON);
  // x 70 in A is 70 - 50 = 20 in B.
  EXPECT_EQ(GET_X_LPARAM(Received(b_, WM_MOUSEMOVE)[0].lParam), 20);
}

TEST_F(MessageLoopTest, StaticsPassTheMouseOnUnlessTheyNotify) {
  MakeRow();
  HWND label = CreateWindowExA(0, "static", "label", WS_CHILD | WS_VISIBLE, 110, 0, 40, 20, top_,
                               nullptr, ProgramInstance(), nullptr);
  HWND band = CreateWindowExA(WS_EX_CLIENTEDGE, "static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY,
                              160, 0, 8, 50, top_, nullptr, ProgramInstance(), nullptr);
  // The band's messages reach the probe through subclassing.
  SetWindowLongA(band, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ProbeProcedure));
  ASSERT_TRUE(test::Mouse(label, WM_LBUTTONDOWN, 4, 5, 0));
  ASSERT_TRUE(test::Mouse(band, WM_LBUTTONDOWN, 1, 2, 0));
  Pump();
  ASSERT_EQ(Received(top_, WM_LBUTTONDOWN).size(), 1u);
  // The label starts at x 110 in its parent, so its point 4 arrives there as 110 + 4 = 114. The
  // band has SS_NOTIFY and keeps its own coordinates.
  EXPECT_EQ(GET_X_LPARAM(Received(top_, WM_LBUTTONDOWN)[0].lParam), 114);
  ASSERT_EQ(Received(band, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(Received(band, WM_LBUTTONDOWN)[0].lParam), 1);

  EnableWindow(a_, FALSE);
  EXPECT_FALSE(test::Mouse(a_, WM_LBUTTONDOWN, 1, 1, 0));  // a disabled window takes none
  // Pressing in the band's edge (its non-client part) gives no client message.
  EXPECT_FALSE(test::Mouse(band, WM_LBUTTONDOWN, -1, 2, 0));
}

TEST_F(MessageLoopTest, PaintingComesAfterPostedMessagesAndOnlyForVisibleWindows) {
  RegisterProbe();
  HWND shown = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND hidden = MakeWindow(0, WS_POPUP, 60, 0, 50, 50);
  Pump();
  EXPECT_EQ(Received(shown, WM_PAINT).size(), 1u);
  EXPECT_TRUE(Received(hidden, WM_PAINT).empty());

  // Invalidated before the click, and yet the command must come out first: painting waits until no
  // posted message is left.
  InvalidateRect(shown, nullptr, TRUE);
  HWND button = CreateWindowExA(0, "button", "b", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, shown,
                                reinterpret_cast<HMENU>(7), ProgramInstance(), nullptr);
  test::ClickButton(button);
  MSG message;
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_COMMAND);
  DispatchMessageA(&message);
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_PAINT);
  DispatchMessageA(&message);

  // The default handling validates: one WM_PAINT per invalidation.
  Pump();
  // One from the first Pump and one from the dispatch above. A third would mean that the area had
  // stayed invalid.
  EXPECT_EQ(Received(shown, WM_PAINT).size(), 2u);
  ShowWindow(hidden, SW_SHOW);
  Pump();
  EXPECT_EQ(Received(hidden, WM_PAINT).size(), 1u);
}

TEST_F(MessageLoopTest, UpdateWindowPaintsAtOnce) {
  RegisterProbe();
  HWND window = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // No Pump follows, so the paint message must have been delivered inside this call.
  UpdateWindow(window);
  EXPECT_EQ(Received(window, WM_PAINT).size(), 1u);
  UpdateWindow(window);  // nothing invalid any more
  EXPECT_EQ(Received(window, WM_PAINT).size(), 1u);
}

TEST_F(MessageLoopTest, TheCloseButtonDestroysThroughTheDefaultHandling) {
  RegisterProbe();
  HWND closable = MakeWindow(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  HWND tool = MakeWindow(WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 100);
  EXPECT_FALSE(test::ClickCloseButton(tool));  // no system menu, so no close button
  ASSERT_TRUE(test::ClickCloseButton(closable));
  Pump();
  // The probe passes WM_CLOSE on to DefWindowProcA, which destroys the window; hence one WM_CLOSE
  // and one WM_DESTROY.
  EXPECT_EQ(Received(closable, WM_CLOSE).size(), 1u);
  EXPECT_EQ(Received(closable, WM_DESTROY).size(), 1u);
  EXPECT_FALSE(test::Describe(closable).exists);

  // The window manager's close request takes the same way.
  HWND other = MakeWindow(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  QCloseEvent close;
  QApplication::sendEvent(HostOf(other), &close);
  // Accepting the event would let Qt close the widget itself. It is refused, and the queued
  // WM_CLOSE decides instead.
  EXPECT_FALSE(close.isAccepted());
  Pump();
  EXPECT_EQ(Received(other, WM_CLOSE).size(), 1u);
  EXPECT_FALSE(test::Describe(other).exists);
}

TEST(WordPacking, SignedCoordinatesAndWords) {
  // As a WORD, -5 becomes 65531. GET_X_LPARAM must read the low half as signed to get -5 back.
  LPARAM packed = MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(150));
  EXPECT_EQ(GET_X_LPARAM(packed), -5);
  EXPECT_EQ(GET_Y_LPARAM(packed), 150);
  EXPECT_EQ(LOWORD(MAKEWPARAM(1009, 3)), 1009);
  EXPECT_EQ(HIWORD(MAKEWPARAM(1009, 3)), 3);
  // The upper end of a 16-bit range stays unsigned.
  EXPECT_EQ(HIWORD(static_cast<UINT_PTR>(MAKELPARAM(0, 0xFFFF))), 0xFFFF);
}

}  // namespace
}  // namespace tono::platform::testing
