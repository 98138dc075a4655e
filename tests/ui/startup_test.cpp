// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start, its main window and menu, the About box, and every way out.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/level_controller.h"
#include "ui/main_dialog.h"
#include "ui/program.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"
#include "ui/ui_state.h"

namespace tono::ui::testing {
namespace {

// Runs the whole program under scripts: the function given to RunProgram finds windows, clicks and
// chooses as a user would, and the exit code comes back when the run is over. Program state such
// as mainDialogState or levelController is read on the UI thread. Message boxes are recorded by
// the fixture's responder and checked after the run. To make a start go wrong, a test first
// registers a window class under a name that the program wants for itself.
TEST_F(ProgramTest, StartsWithEmptyPathsDefaultsAndGoDisabled) {
  const int exitCode = RunProgram([] {
    EXPECT_EQ(ItemText(kSourceEdit), "");
    EXPECT_EQ(ItemText(kTargetEdit), "");
    EXPECT_TRUE(test::Describe(Item(kSourceEdit)).readOnly);
    EXPECT_TRUE(test::Describe(Item(kTargetEdit)).readOnly);
    EXPECT_FALSE(test::Describe(Item(kTickEdit)).readOnly);
    EXPECT_EQ(ItemText(kTickEdit), "20");
    EXPECT_EQ(ItemText(kMinDurationEdit), "2");
    EXPECT_EQ(test::Describe(Item(kTickEdit)).textLimit, 3);
    EXPECT_EQ(test::Describe(Item(kMinDurationEdit)).textLimit, 5);
    EXPECT_FALSE(ItemEnabled(kGoButton));
    EXPECT_TRUE(ItemEnabled(kSourceBrowse));
    EXPECT_TRUE(ItemEnabled(kTargetBrowse));
    EXPECT_EQ(ItemText(kStatusLine), "Ready.");
    EXPECT_EQ(ItemText(kEqualizerToggle), "  Show Equalizer");
    // The equalizer window is made at the start and merely hidden, so it has to exist while not
    // visible; the toggle's caption above matches that state.
    const test::WindowInfo equalizer = test::Describe(Equalizer());
    EXPECT_TRUE(equalizer.exists);
    EXPECT_FALSE(equalizer.visible);
    EXPECT_EQ(equalizer.text, "Equalizer");
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(responder.MessageBoxCount(), 0u);
}

TEST_F(ProgramTest, MainWindowHasItsClassStylesAndMenu) {
  RunProgram([] {
    const test::WindowInfo main = test::Describe(MainWindow());
    EXPECT_EQ(main.text, "Tonoscribe");
    // The extended style is compared whole, so one extra bit fails here. The plain style below is
    // checked through masks, which leaves its other bits free.
    EXPECT_EQ(main.exStyle, WS_EX_OVERLAPPEDWINDOW | WS_EX_DLGMODALFRAME);
    // Fixed size: system menu and minimise box, neither sizing border nor maximise box.
    EXPECT_EQ(main.style & (WS_SYSMENU | WS_MINIMIZEBOX), WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(main.style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    const test::WindowInfo dialog = test::Describe(MainDialog());
    EXPECT_EQ(dialog.parent, MainWindow());
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so zero means that the dialog inside the
    // main window has neither a border nor a title bar of its own.
    EXPECT_EQ(dialog.style & WS_CAPTION, 0u);
    EXPECT_EQ(test::Describe(Equalizer()).owner, MainWindow());
  });
}

TEST_F(ProgramTest, AnalysisMenuChoosesTheAnalysisOfTheNextJob) {
  RunProgram([] {
    EXPECT_TRUE(test::MenuItemChecked(MainWindow(), kCommandClassicAnalysis));
    EXPECT_FALSE(test::MenuItemChecked(MainWindow(), kCommandRefinedAnalysis));
    // Reads the field on the UI thread and hands the value back to the script. The check mark and
    // this field are separate, so both are compared after a choice.
    const auto analysis = [] { return OnUi([] { return mainDialogState.jobParams.analysis; }); };
    EXPECT_EQ(analysis(), Analysis::kClassic);
    ASSERT_TRUE(test::ChooseMenuCommand(MainWindow(), kCommandRefinedAnalysis));
    Settle();
    EXPECT_TRUE(test::MenuItemChecked(MainWindow(), kCommandRefinedAnalysis));
    EXPECT_FALSE(test::MenuItemChecked(MainWindow(), kCommandClassicAnalysis));
    EXPECT_EQ(analysis(), Analysis::kRefined);
    ASSERT_TRUE(test::ChooseMenuCommand(MainWindow(), kCommandClassicAnalysis));
    Settle();
    EXPECT_TRUE(test::MenuItemChecked(MainWindow(), kCommandClassicAnalysis));
    EXPECT_EQ(analysis(), Analysis::kClassic);
  });
}

// The main window's final size is the dialog's window plus the main window's own frame:
// the dialog fills the client area exactly.
TEST_F(ProgramTest, MainWindowIsSizedToTheDialogPlusItsFrame) {
  RunProgram([] {
    const test::WindowInfo main = test::Describe(MainWindow());
    const test::WindowInfo dialog = test::Describe(MainDialog());
    const int dialogWidth = dialog.windowRect.right - dialog.windowRect.left;
    const int dialogHeight = dialog.windowRect.bottom - dialog.windowRect.top;
    // A client rectangle starts at 0, 0, so its right and bottom are its width and height.
    EXPECT_EQ(main.clientRect.right, dialogWidth);
    EXPECT_EQ(main.clientRect.bottom, dialogHeight);
    // The frame itself is still there: caption and menu bar above the client area.
    EXPECT_GT(main.windowRect.bottom - main.windowRect.top, dialogHeight);
    // The dialog is 292 x 202 dialog units.
    const POINT base = test::DialogBaseUnits();
    // A dialog unit is a quarter of the base width across and an eighth of the base height down.
    // With base units of 7 x 15 the dialog is 511 x 378.75 pixels; the tolerance of half a pixel
    // then accepts a height of 379 but not 378.
    EXPECT_NEAR(dialog.clientRect.right, 292 * base.x / 4.0, 0.5);
    EXPECT_NEAR(dialog.clientRect.bottom, 202 * base.y / 8.0, 0.5);
  });
}

// The result of act says only whether the click or choice could be made; whether the program then
// ends is waited for separately.
struct ExitWay {
  const char* name;
  std::function<bool()> act;
};

TEST_F(ProgramTest, EveryWayOutEndsTheProgramWithExitCodeZero) {
  const std::vector<ExitWay> ways = {
      {"menu File, Exit", [] { return test::ChooseMenuCommand(MainWindow(), kCommandExit); }},
      {"the dialog's Exit button", [] { return ClickItem(kExitButton); }},
      {"the caption's close button", [] { return test::ClickCloseButton(MainWindow()); }},
  };
  for (const ExitWay& way : ways) {
    SCOPED_TRACE(way.name);
    // A failed ASSERT_TRUE leaves only the script, not the test, so quit starts as false and the
    // check after the run fails as well.
    bool quit = false;
    const int exitCode = RunProgram([&] {
      ASSERT_TRUE(way.act());
      quit = WaitFor([] { return test::QuitPosted(nullptr); });
    });
    EXPECT_TRUE(quit);
    EXPECT_EQ(exitCode, 0);
    // The equalizer, owned by the main window, went with it, and gave back what it held; the
    // controller itself stays.
    EXPECT_EQ(Equalizer(), nullptr);
    EXPECT_EQ(MainWindow(), nullptr);
    // The ASSERT_NE returns from this function when there is no controller, which keeps the lines
    // after it from reading through a null pointer.
    test::RunOnUiThread([] {
      ASSERT_NE(levelController, nullptr);
      EXPECT_EQ(levelController->levels, nullptr);
      EXPECT_EQ(levelController->bandWindows, nullptr);
      EXPECT_EQ(levelController->previousBandProcs, nullptr);
      EXPECT_EQ(levelController->levelPen, nullptr);
      EXPECT_EQ(levelController->groundPen, nullptr);
    });
    // The next way starts the program again in the same process, so the test state is reset in
    // between. The responder is installed after the reset, ready for the next run's message boxes.
    test::Reset();
    test::SetResponder(&responder);
  }
}

TEST_F(ProgramTest, MenuWithoutCommandChangesNothing) {
  RunProgram([] {
    // SendMessageA returns only when the window procedure has dealt with the message. The high
    // word of wParam and lParam are both zero, as they are for a choice from a menu.
    test::RunOnUiThread([] { SendMessageA(MainWindow(), WM_COMMAND, 40003, 0); });
    Settle();
    EXPECT_NE(MainWindow(), nullptr);
    EXPECT_FALSE(test::QuitPosted(nullptr));
  });
}

// Looks the box up by its title at each call, so the same function serves to wait for the box to
// appear and, by a null result, to be gone.
HWND AboutBox() {
  return test::FindWindowByText("About Tonoscribe");
}

// Takes direct children only and leaves out those without text. The order is that of AllWindows,
// so callers search the result and do not rely on positions.
std::vector<std::string> ChildTexts(HWND window) {
  std::vector<std::string> texts;
  for (HWND handle : test::AllWindows()) {
    const test::WindowInfo info = test::Describe(handle);
    if (info.parent == window && !info.text.empty()) texts.push_back(info.text);
  }
  return texts;
}

// Every way a user ends a box ends the About box: "OK", Enter, Esc, its close button and the
// window manager's close request. Meanwhile it is modal and stays above the main window.
TEST_F(ProgramTest, AboutBoxEndsThroughOkEnterEscAndClosing) {
  struct Way {
    const char* name;
    std::function<bool(HWND)> act;
  };
  const Way ways[] = {
      {"OK", [](HWND about) { return test::ClickButton(test::FindControl(about, kAboutOk)); }},
      {"Enter", [](HWND about) { return test::PressKey(about, test::Key::Enter); }},
      {"Esc", [](HWND about) { return test::PressKey(about, test::Key::Escape); }},
      {"close button", [](HWND about) { return test::ClickCloseButton(about); }},
      {"window manager", [](HWND about) { return test::RequestClose(about); }},
  };
  RunProgram([&] {
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      ASSERT_TRUE(test::ChooseMenuCommand(MainWindow(), kCommandAbout));
      ASSERT_TRUE(WaitFor([] { return AboutBox() != nullptr; }));
      const HWND about = AboutBox();
      const test::WindowInfo info = test::Describe(about);
      EXPECT_EQ(info.owner, MainWindow());
      EXPECT_EQ(info.transientFor, MainWindow());
      EXPECT_TRUE(info.ownedType);
      EXPECT_TRUE(info.modalForWindowManager);
      EXPECT_FALSE(test::Describe(MainWindow()).acceptsInput);
      const std::vector<std::string> texts = ChildTexts(about);
      for (const char* line : {"OK", "Tonoscribe", "For Linux, on Qt 6", "Version 2.0",
                               "Released 2026", "The Tonoscribe developers",
                               "Licence: GPL-3.0-or-later"}) {
        // Compares whole strings: each line has to be the complete text of one child, not a part
        // of a longer text.
        EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
      }
      EXPECT_TRUE(way.act(about));
      EXPECT_TRUE(WaitFor([] { return AboutBox() == nullptr; }));
      // The box being gone is not enough: the main window must take input again before the next
      // way can open the box from its menu.
      EXPECT_TRUE(WaitFor([] { return test::Describe(MainWindow()).acceptsInput; }));
    }
  });
  EXPECT_EQ(responder.MessageBoxCount(), 0u);
}

TEST_F(ProgramTest, AboutBoxNamesNoPersonAndPointsToTheReadme) {
  RunProgram([] {
    ASSERT_TRUE(test::ChooseMenuCommand(MainWindow(), kCommandAbout));
    ASSERT_TRUE(WaitFor([] { return AboutBox() != nullptr; }));
    std::string all;
    // The newline after each text lets the search below include the end of the line, so a longer
    // path that merely begins with the README's does not match.
    for (const std::string& text : ChildTexts(AboutBox())) all += text + "\n";
    // Where the README is once installed (the ui_install test holds that it arrives there).
    EXPECT_NE(all.find(TONOSCRIBE_INSTALLED_README "\n"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Reporting problems\""), std::string::npos) << all;
    EXPECT_EQ(all.find('@'), std::string::npos) << all;
    // The box is modal, so the script closes it and waits until it is gone before the run ends.
    EXPECT_TRUE(test::ClickButton(test::FindControl(AboutBox(), kAboutOk)));
    EXPECT_TRUE(WaitFor([] { return AboutBox() == nullptr; }));
  });
}

// The section the About box names is there.
TEST(ReadmeTest, HasTheReportingProblemsSection) {
  std::ifstream readme(TONOSCRIBE_README);
  ASSERT_TRUE(readme) << TONOSCRIBE_README;
  std::string line;
  // Stays true once set. Only a line equal to the whole heading sets it, so a deeper heading or a
  // trailing blank does not count.
  bool found = false;
  while (std::getline(readme, line)) found = found || line == "## Reporting problems";
  EXPECT_TRUE(found);
}

// Runs the program on the calling thread with no script to act as the user. It returns only when
// the program ends by itself, so it suits a start that fails.
int RunProgramAlone() {
  char commandLine[] = "";
  return ProgramWinMain(ProgramInstance(), nullptr, commandLine, SW_SHOWNORMAL);
}

// Takes a class name before the program can: a second registration of the same name for the same
// instance fails, which brings out the program's own error path. The result is zero if the name
// could not be taken.
ATOM RegisterForeignClass(const char* name, WNDPROC procedure) {
  WNDCLASSEXA windowClass;
  windowClass.cbSize = kWndClassExSize;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ProgramInstance();
  windowClass.lpszClassName = name;
  return RegisterClassExA(&windowClass);
}

// A result of -1 for WM_CREATE makes the system destroy the new window and the creating call
// return null. Other messages get the default handling.
LRESULT RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return -1;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ProgramTest, FailedClassRegistrationShowsErrorAndEndsWithZero) {
  // The default procedure is enough here, as the program gives up at the registration and makes no
  // window of this class.
  ASSERT_NE(RegisterForeignClass("BaseWindow", DefWindowProcA), 0);
  EXPECT_EQ(RunProgramAlone(), 0);
  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Windowclass Registration Fails");
  EXPECT_EQ(boxes[0].caption, "ERRoR");
  EXPECT_EQ(boxes[0].flags, MB_OK);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(test::AllWindows().empty());
}

// Without its class the equalizer cannot be made; the main dialog goes on without it, and a
// job still gets full levels.
TEST_F(ProgramTest, EqualizerThatCannotBeMadeLeavesTheProgramWorking) {
  // Taking the name alone would not do: after the failed registration the program still tries to
  // make the window, and with a default procedure it would get one of this foreign class. Refusing
  // WM_CREATE makes the second step fail too, hence the two error boxes before the job's own.
  ASSERT_NE(RegisterForeignClass("Level Control", RefuseCreation), 0);
  const std::string wav = WriteTones("a.wav", {{440.0, 8000.0}}, 0.5);
  RunProgram([&] {
    Browse(kSourceBrowse, wav, responder);
    ConvertAndWait();
  });
  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Leveler Registration Fails");
  EXPECT_EQ(boxes[1].text, "Can't create Level Controller.");
  for (int i : {0, 1}) {
    EXPECT_EQ(boxes[i].caption, "ERRoR");
    EXPECT_EQ(boxes[i].flags, MB_OK);
    EXPECT_EQ(boxes[i].owner, nullptr);
  }
  EXPECT_EQ(boxes[2].text, "Processing finished");
  // The job keeps its parameters after the run, so the levels it was given can still be read here.
  for (int32_t level : ProgramJob().params().levels) EXPECT_EQ(level, 1000);
  // Without a window, nothing frees the pens the preview painted with: they live as long as
  // the program would. The next run of the program replaces the controller, so free them here.
  test::RunOnUiThread([] {
    DeleteObject(levelController->levelPen);
    DeleteObject(levelController->groundPen);
  });
}

// Needs neither the fixture nor a running program, so a refused template shows up here directly
// and not only as a missing window in another test.
TEST(ProgramResources, EveryTemplateIsAccepted) {
  EXPECT_TRUE(RegisterProgramResources());
}

}  // namespace
}  // namespace tono::ui::testing
