// SPDX-License-Identifier: GPL-3.0-or-later
// Window classes and windows: registration, creation and destruction, rectangles, text,
// enabling, procedures and identifiers.

#include <cstring>
#include <string>

#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

// Checks the basic contract of window classes and windows: what registration and creation refuse,
// which messages arrive and in which order, and how rectangles follow from styles. Most tests
// register the probe class, create windows and compare what the layer's functions return with the
// probe's log or with test::Describe. Some set the OnMessage hook to look into a message or to
// answer it while the creation is still running. The frame sizes are expected as exact pixels, so
// a changed metric shows up in several tests at once.
class WindowTest : public PlatformTest {};

TEST_F(WindowTest, RegistrationRefusesDuplicatesBuiltInsAndBadRecords) {
  EXPECT_NE(RegisterProbe("Probe"), 0);
  EXPECT_EQ(RegisterProbe("PROBE"), 0);   // names compare without case
  EXPECT_EQ(RegisterProbe("Static"), 0);  // the built-in classes exist already

  WNDCLASSEXA record;
  record.cbSize = kWndClassExSize;
  record.lpfnWndProc = ProbeProcedure;
  record.lpszClassName = "Other";
  // Any size but kWndClassExSize is refused. From here on, one field at a time is made wrong and
  // then put right again.
  record.cbSize = 76;
  EXPECT_EQ(RegisterClassExA(&record), 0);
  record.cbSize = kWndClassExSize;
  record.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassExA(&record), 0);
  record.lpfnWndProc = ProbeProcedure;
  // The same name now registers, so the refused attempts left no class behind.
  EXPECT_NE(RegisterClassExA(&record), 0);
}

TEST_F(WindowTest, CreationDeliversCreateBeforeReturningWithTheCreationRecord) {
  RegisterProbe();
  int parameter = 7;
  RECT insideCreate{};
  CREATESTRUCTA seen;
  // Answers WM_CREATE itself and returns nullopt for the rest, which then goes to the default
  // handling. The locals are captured by reference, so what the hook sees can be checked after the
  // creation.
  OnMessage() = [&](HWND window, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != WM_CREATE) return std::nullopt;
    // The record is copied, because the pointer in lParam is meant for use during the message.
    seen = *reinterpret_cast<CREATESTRUCTA*>(lParam);
    GetWindowRect(window, &insideCreate);  // the handle works inside WM_CREATE
    return 0;
  };
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "Probe", "Title", WS_POPUP, 30, 40, 200, 100,
                                nullptr, nullptr, ProgramInstance(), &parameter);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(Received(window, WM_CREATE).size(), 1u);
  EXPECT_EQ(seen.hInstance, ProgramInstance());
  EXPECT_EQ(seen.lpCreateParams, &parameter);
  EXPECT_EQ(static_cast<DWORD>(seen.style), WS_POPUP);
  EXPECT_EQ(seen.dwExStyle, WS_EX_TOOLWINDOW);
  EXPECT_STREQ(seen.lpszClass, "Probe");
  EXPECT_EQ(seen.x, 30);
  EXPECT_EQ(seen.cy, 100);
  EXPECT_EQ(insideCreate.left, 30);
  // Top 40 plus height 100. The rectangle is already final inside WM_CREATE.
  EXPECT_EQ(insideCreate.bottom, 140);
  EXPECT_EQ(test::Describe(window).text, "Title");

  // An unknown class name gives a null handle.
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            ProgramInstance(), nullptr),
            nullptr);
}

TEST_F(WindowTest, CreateReturningMinusOneFailsTheCreationAndDestroysTheWindow) {
  RegisterProbe();
  HWND created = nullptr;
  OnMessage() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_CREATE) return std::nullopt;
    // Keeps the handle, since the failed creation returns null and the test could not ask about
    // the window otherwise.
    created = window;
    return -1;
  };
  EXPECT_EQ(MakeWindow(0, WS_POPUP, 0, 0, 50, 50), nullptr);
  ASSERT_NE(created, nullptr);
  // The window had existed long enough to receive WM_CREATE, so it also gets its WM_DESTROY. After
  // that the handle is dead for the calls below.
  EXPECT_EQ(Received(created, WM_DESTROY).size(), 1u);
  RECT rect;
  EXPECT_FALSE(GetWindowRect(created, &rect));
  EXPECT_FALSE(DestroyWindow(created));
}

TEST_F(WindowTest, DestroyingAWindowDestroysOwnedWindowsFirstThenItselfThenItsChildren) {
  RegisterProbe();
  HWND owner = MakeWindow(0, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  HWND child = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner);
  HWND grandchild = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, child);
  // Owned through a child: the child's top-level window becomes the owner.
  HWND owned = MakeWindow(WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION, 10, 10, 100, 50, child);
  // The owner asked for was the child, but ownership is recorded for the top-level window above
  // it.
  EXPECT_EQ(test::Describe(owned).owner, owner);

  // Drops the messages of creation, so that the log holds just those of the destruction.
  Log().clear();
  EXPECT_TRUE(DestroyWindow(owner));
  std::vector<HWND> order;
  for (const LoggedMessage& entry : Log()) {
    if (entry.message == WM_DESTROY) order.push_back(entry.window);
  }
  // The owned window goes before its owner. Children hear of it after their parent, from the
  // outside in, so a parent can still reach them in its own WM_DESTROY.
  EXPECT_EQ(order, (std::vector<HWND>{owned, owner, child, grandchild}));
  for (HWND gone : {owner, child, grandchild, owned}) EXPECT_FALSE(test::Describe(gone).exists);
  EXPECT_FALSE(DestroyWindow(owner));
  EXPECT_TRUE(test::AllWindows().empty());
}

// One style combination with the frame it should produce. The menu flag decides whether the class
// gets a menu, whose bar counts as part of the top edge.
struct FrameCase {
  const char* name;
  DWORD exStyle;
  DWORD style;
  bool menu;
  int left, top, right, bottom;  // the non-client frame in pixels
};

// Joins the fixture's log and helpers with a FrameCase parameter, so each case runs as its own
// test with a fresh setup.
class FrameTest : public PlatformTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, WindowRectangleIsClientPlusTheFrameOfTheStyle) {
  const FrameCase& frame = GetParam();
  static const MenuItemTemplate kItems[] = {{"E&xit", 40001}};
  static const MenuPopupTemplate kPopups[] = {{"&File", kItems}};
  ASSERT_TRUE(RegisterMenuResource(101, MenuTemplate{kPopups}));
  RegisterProbe("Probe", nullptr, frame.menu ? MAKEINTRESOURCEA(101) : nullptr);
  HWND window = MakeWindow(frame.exStyle, frame.style, 100, 50, 400, 300);
  ASSERT_NE(window, nullptr);
  RECT outer;
  RECT client;
  ASSERT_TRUE(GetWindowRect(window, &outer));
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  // The client rectangle starts at 0,0, so it shows just the sum of both edges. For MainWindow the
  // client is 400 - 10 = 390 wide and 300 - 48 = 252 high.
  EXPECT_EQ(400 - client.right, frame.left + frame.right);
  EXPECT_EQ(300 - client.bottom, frame.top + frame.bottom);
}

// The top edge adds up from its parts: MainWindow has 3 + 2 + 19 + 19 = 43, Overlapped 6 + 19 =
// 25, and ToolWindow 1 + 2 + 15 = 18. The last argument turns the name of a case into its test
// name, so the names must be unique and contain just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Styles, FrameTest,
    ::testing::Values(
        // Modal frame 3 + client edge 2; caption 19 (added to every overlapped window); menu 19.
        FrameCase{"MainWindow", WS_EX_OVERLAPPEDWINDOW | WS_EX_DLGMODALFRAME,
                  WS_SYSMENU | WS_MINIMIZEBOX, true, 5, 43, 5, 5},
        FrameCase{"Overlapped", WS_EX_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW, false, 6, 25, 6, 6},
        // A caption alone has a thin border; client edge 2; a tool window's small caption 15.
        FrameCase{"ToolWindow", WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE, WS_POPUP | WS_CAPTION, false,
                  3, 18, 3, 3},
        FrameCase{"DialogFrame", 0, WS_POPUP | WS_DLGFRAME, false, 3, 3, 3, 3},
        FrameCase{"BarePopup", 0, WS_POPUP, false, 0, 0, 0, 0},
        FrameCase{"Bordered", 0, WS_POPUP | WS_BORDER, false, 1, 1, 1, 1}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST_F(WindowTest, SmallCaptionMetricIsTheToolWindowsCaption) {
  RegisterProbe();
  HWND tool = MakeWindow(WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION, 0, 0, 100, 100);
  HWND plain = MakeWindow(0, WS_POPUP | WS_BORDER, 0, 0, 100, 100);
  RECT toolClient;
  RECT plainClient;
  GetClientRect(tool, &toolClient);
  GetClientRect(plain, &plainClient);
  EXPECT_GT(GetSystemMetrics(SM_CYSMCAPTION), 0);
  // Both windows have the same thin border, so it cancels out: 98 - 83 leaves the caption of 15.
  EXPECT_EQ(plainClient.bottom - toolClient.bottom, GetSystemMetrics(SM_CYSMCAPTION));
  // An unknown index gives 0, not an error.
  EXPECT_EQ(GetSystemMetrics(12345), 0);
}

TEST_F(WindowTest, ChildEdgesShrinkTheClientAndChildRectanglesAreOnTheScreen) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_POPUP | WS_VISIBLE, 200, 100, 700, 200);
  HWND band = CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, "static", "",
                              WS_CHILD | WS_VISIBLE | SS_NOTIFY, 16, 0, 8, 150, top, nullptr,
                              ProgramInstance(), nullptr);
  HWND preview = CreateWindowExA(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME,
                                 "static", "", WS_CHILD | WS_VISIBLE | SS_SUNKEN, 40, 20, 262, 89,
                                 top, nullptr, ProgramInstance(), nullptr);
  RECT client;
  GetClientRect(band, &client);
  // The client edge takes 2 on each side: 8 - 4 = 4 wide and 150 - 4 = 146 high. WS_EX_WINDOWEDGE
  // adds nothing here.
  EXPECT_EQ(client.right, 4);
  EXPECT_EQ(client.bottom, 146);
  GetClientRect(preview, &client);
  // 3 + 2 + 1 = 6 on each side, so 12 are lost in both directions, which leaves 250 by 77.
  EXPECT_EQ(client.right, 262 - 12);  // dialog frame 3, client edge 2, static edge 1 (once)
  EXPECT_EQ(client.bottom, 89 - 12);
  RECT outer;
  GetWindowRect(band, &outer);
  // The parent is a bare popup without a frame, so its client starts at its own corner: 200 + 16 =
  // 216, and the right edge is 216 + 8 = 224.
  EXPECT_EQ(outer.left, 216);
  EXPECT_EQ(outer.top, 100);
  EXPECT_EQ(outer.right, 224);
}

TEST_F(WindowTest, TheToolWindowSizingRuleGivesAClientOfExactly150) {
  RegisterProbe();
  HWND window =
      MakeWindow(WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE, WS_POPUP | WS_CAPTION, 10, 10, 453, 50);
  const int smallCaption = GetSystemMetrics(SM_CYSMCAPTION);
  // A first guess that counts the caption but not the edges: 15 + 150 = 165 high, of which the
  // frame takes 21, so the client gets 144.
  SetWindowPos(window, HWND_BOTTOM, 0, 0, 672, smallCaption + 150, SWP_NOMOVE);
  RECT client;
  GetClientRect(window, &client);
  // Adds what the first try fell short of: 15 + 300 - 144 = 171, and 171 - 21 = 150. SWP_NOMOVE
  // makes the zeros for the position irrelevant in both calls.
  SetWindowPos(window, HWND_BOTTOM, 0, 0, 672, smallCaption + 300 - client.bottom, SWP_NOMOVE);
  RECT outer;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  EXPECT_EQ(client.bottom, 150);
  EXPECT_EQ(outer.left, 10);
  EXPECT_EQ(outer.top, 10);
  EXPECT_EQ(outer.right - outer.left, 672);
  // The outer width stays 672, so the frame covers part of the last 8-pixel band.
  EXPECT_EQ(client.right, 666);
}

TEST_F(WindowTest, SizingAWindowToItsChildPlusItsFrameMakesTheClientFitTheChild) {
  static const MenuItemTemplate kItems[] = {{"E&xit", 40001}};
  static const MenuPopupTemplate kPopups[] = {{"&File", kItems}};
  RegisterMenuResource(101, MenuTemplate{kPopups});
  RegisterProbe("Probe", nullptr, MAKEINTRESOURCEA(101));
  HWND main = MakeWindow(WS_EX_OVERLAPPEDWINDOW | WS_EX_DLGMODALFRAME, WS_SYSMENU | WS_MINIMIZEBOX,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
  // The child's outer size is 517 by 341, including its own dialog frame, and that is what must
  // fit into the client.
  HWND inner = MakeWindow(WS_EX_DLGMODALFRAME, WS_CHILD | WS_VISIBLE, 0, 0, 517, 341, main);
  RECT d, w, c;
  GetWindowRect(inner, &d);
  GetWindowRect(main, &w);
  GetClientRect(main, &c);
  // Outer minus client size is the main window's frame, 10 wide and 48 high with the menu. The new
  // size is therefore 517 + 10 = 527 by 341 + 48 = 389.
  SetWindowPos(main, nullptr, 0, 0, (d.right - d.left) + (w.right - w.left) - (c.right - c.left),
               (d.bottom - d.top) + (w.bottom - w.top) - (c.bottom - c.top),
               SWP_NOZORDER | SWP_NOMOVE);
  RECT moved;
  GetWindowRect(main, &moved);
  GetClientRect(main, &c);
  EXPECT_EQ(c.right, 517);
  EXPECT_EQ(c.bottom, 341);
  EXPECT_EQ(moved.left, w.left);  // SWP_NOMOVE kept the place
  EXPECT_EQ(moved.top, w.top);
}

TEST_F(WindowTest, DefaultPositionAndSizeForTopLevelWindowsOnly) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT);
  // For a child, the default size means zero, so the client width checked below is 0.
  HWND child = MakeWindow(0, WS_CHILD, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, top);
  RECT rect;
  GetWindowRect(top, &rect);
  EXPECT_GT(rect.right - rect.left, 0);
  EXPECT_GT(rect.bottom - rect.top, 0);
  GetClientRect(child, &rect);
  EXPECT_EQ(rect.right, 0);
}

TEST_F(WindowTest, WindowTextPassesThroughTheProcedureAndTruncatesToTheBuffer) {
  RegisterProbe();
  HWND window = MakeWindow(WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION, 0, 0, 100, 100);
  ASSERT_TRUE(SetWindowTextA(window, "Equalizer : Note = 1"));
  // The text is set by a message to the window's procedure, so a subclass can see or change it.
  ASSERT_EQ(Received(window, WM_SETTEXT).size(), 1u);
  EXPECT_EQ(test::Describe(window).text, "Equalizer : Note = 1");
  char buffer[32];
  // The result counts the characters without the terminator.
  EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 20);
  EXPECT_STREQ(buffer, "Equalizer : Note = 1");
  // The buffer size includes the terminator: 4 bytes hold 3 characters.
  EXPECT_EQ(GetWindowTextA(window, buffer, 4), 3);
  EXPECT_STREQ(buffer, "Equ");
  EXPECT_EQ(GetWindowTextA(window, buffer, 0), 0);
  // A two-byte character that does not fit whole is left out.
  SetWindowTextA(window, "\xC3\x84x");
  // Two bytes leave room for one besides the terminator, but the first character needs two. Half a
  // character would be broken text, so nothing is copied.
  EXPECT_EQ(GetWindowTextA(window, buffer, 2), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(WindowTest, EnablingReportsThePreviousStateAndDisabledParentsBlockTheirChildren) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND child = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  // The result tells whether the window was disabled before, not whether the call succeeded.
  EXPECT_FALSE(EnableWindow(top, FALSE));  // was enabled
  EXPECT_TRUE(EnableWindow(top, FALSE));   // was disabled
  EXPECT_FALSE(IsWindowEnabled(top));
  // The child keeps its own enabled state. Whether it can take input also depends on its parent,
  // which is what acceptsInput shows.
  EXPECT_TRUE(IsWindowEnabled(child));
  EXPECT_FALSE(test::Describe(child).acceptsInput);
  EnableWindow(top, TRUE);
  EXPECT_TRUE(test::Describe(child).acceptsInput);
}

LRESULT SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WNDPROC previousProcedure = nullptr;
int subclassCalls = 0;

// Counts the call and hands the message to the procedure it replaced, through CallWindowProcA.
// previousProcedure must be set before a message arrives here.
LRESULT SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++subclassCalls;
  return CallWindowProcA(previousProcedure, window, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingReturnsThePreviousProcedureAndPassesMessagesOn) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_POPUP, 0, 0, 100, 100);
  HWND child = MakeWindow(0, WS_CHILD, 0, 0, 10, 10, top, "Probe", 5);
  // The counter is global, so it starts again at zero for this test.
  subclassCalls = 0;
  previousProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongA(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProcedure)));
  EXPECT_EQ(previousProcedure, &ProbeProcedure);
  SetWindowTextA(child, "x");
  EXPECT_EQ(subclassCalls, 1);
  EXPECT_EQ(Received(child, WM_SETTEXT).size(), 1u);  // passed on to the probe

  // The old id comes back, and from then on the parent finds the child under 42 alone.
  EXPECT_EQ(SetWindowLongA(child, GWL_ID, 42), 5);
  EXPECT_EQ(GetDlgItem(top, 42), child);
  EXPECT_EQ(GetDlgItem(top, 5), nullptr);
  // An index that is not supported changes nothing and gives 0.
  EXPECT_EQ(SetWindowLongA(child, 99, 1), 0);
  // Giving back the old procedure ends the subclassing.
  SetWindowLongA(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));
  SetWindowTextA(child, "y");
  // The second text no longer passed through the subclass, so the count has not moved.
  EXPECT_EQ(subclassCalls, 1);
}

TEST_F(WindowTest, ShowingReportsThePreviousVisibilityAndChildrenFollowTheirParent) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_POPUP, 0, 0, 100, 100);
  HWND child = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  // The child has WS_VISIBLE, but counts as visible only while its parent is shown.
  EXPECT_FALSE(test::Describe(child).visible);
  // The result is the earlier visibility: false at the first showing, true once the window is up.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(ShowWindow(top, SW_SHOWNORMAL));
  EXPECT_TRUE(test::Describe(child).visible);
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(test::Describe(top).visible);
  EXPECT_FALSE(test::Describe(child).visible);
}

TEST_F(WindowTest, IconsAndCursors) {
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadIconA(ProgramInstance(), MAKEINTRESOURCEA(4711)), nullptr);
  // A COLORREF keeps red in its lowest byte, so the second entry is pure red.
  static const COLORREF kPalette[] = {0x000000, 0x0000FF};
  static const LPCSTR kRows[] = {"01", "1."};
  ASSERT_TRUE(RegisterIconResource(4711, IconTemplate{2, 2, kPalette, kRows}));
  EXPECT_NE(LoadIconA(ProgramInstance(), MAKEINTRESOURCEA(4711)), nullptr);

  // The second row has one character where the width asks for two.
  static const LPCSTR kShortRow[] = {"01", "1"};
  EXPECT_FALSE(RegisterIconResource(4712, IconTemplate{2, 2, kPalette, kShortRow}));
  // The palette has the entries 0 and 1, so the digit 2 points past its end. Both bad icons use
  // the unused number 4712, so the refusal cannot come from a number already taken.
  static const LPCSTR kUnknownIndex[] = {"02", "11"};
  EXPECT_FALSE(RegisterIconResource(4712, IconTemplate{2, 2, kPalette, kUnknownIndex}));
}

}  // namespace
}  // namespace tono::platform::testing
