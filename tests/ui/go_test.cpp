// SPDX-License-Identifier: GPL-3.0-or-later
// "GO!": the checks before a job starts, in their order, and a worker that cannot start.
#include <filesystem>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/main_dialog.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui::testing {
namespace {

constexpr const char* kTickMessage = "Time Tick must be in range of 7 to 200.";
constexpr const char* kDurationMessage = "Mimimum note duration must be in range of 0 to 10000.";

class GoTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    wav = WriteTones("short.wav", {{440.0, 8000.0}}, 0.3);
  }
  std::string wav;
};

TEST_F(GoTest, WithoutBothPathsWarnsAndStartsNothing) {
  HWND dialog = nullptr;
  RunProgram([&] {
    dialog = MainDialog();
    // The button is disabled until a source is chosen; the check guards the command itself.
    EXPECT_FALSE(ClickItem(kGoButton));
    test::RunOnUiThread([] { SendMessageA(mainDialog, WM_COMMAND, kGoButton, 0); });
    EXPECT_EQ(ProgramFlags().jobRunning.load(), 0);
    EXPECT_EQ(ItemText(kStatusLine), "Ready.");
  });
  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "You did not fill one of the path's.");
  EXPECT_EQ(boxes[0].caption, "Be Careful!");
  EXPECT_EQ(boxes[0].flags, MB_ICONWARNING);
  EXPECT_EQ(boxes[0].owner, dialog);
}

struct NumberCase {
  const char* tick;
  const char* minDuration;
  const char* message;  // null: the job starts
  int32_t tickRead;     // the values the job gets when it starts
  int32_t minDurationRead;
};

// Each field is read as atoi reads it, from as many characters as its buffer holds (4 for the
// tick, 5 for the minimal duration), whatever the field shows.
TEST_F(GoTest, ChecksTheTickFirstThenTheMinimalDuration) {
  const NumberCase cases[] = {
      {"6", "2", kTickMessage, 0, 0},
      {"201", "2", kTickMessage, 0, 0},
      {"abc", "2", kTickMessage, 0, 0},
      {"", "2", kTickMessage, 0, 0},
      {"2000", "2", kTickMessage, 0, 0},
      {"20000", "2", kTickMessage, 0, 0},
      {"abc", "99999", kTickMessage, 0, 0},
      {"20", "10001", kDurationMessage, 0, 0},
      {"20", "-1", kDurationMessage, 0, 0},
      {"7", "2", nullptr, 7, 2},
      {"200", "", nullptr, 200, 0},
      {" +20", "0", nullptr, 20, 0},
      {"0200x", "10000", nullptr, 200, 10000},
      {"20", "100000", nullptr, 20, 10000},
      {"-20", "3z", kTickMessage, 0, 0},
  };
  HWND dialog = nullptr;
  RunProgram([&] {
    dialog = MainDialog();
    Browse(kSourceBrowse, wav, responder);
    for (const NumberCase& c : cases) {
      SCOPED_TRACE(std::string("tick \"") + c.tick + "\", minimal duration \"" + c.minDuration +
                   "\"");
      responder.Clear();
      SetItemText(kTickEdit, c.tick);
      SetItemText(kMinDurationEdit, c.minDuration);
      if (c.message != nullptr) {
        ASSERT_TRUE(ClickItem(kGoButton));
        ASSERT_TRUE(WaitFor([&] { return responder.MessageBoxCount() > 0; }));
        Settle();
        EXPECT_EQ(ProcessingDialog(), nullptr);
        EXPECT_EQ(ProgramFlags().jobRunning.load(), 0);
        const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Warring!");
        EXPECT_EQ(boxes[0].flags, MB_ICONERROR);
        EXPECT_EQ(boxes[0].owner, dialog);
      } else {
        // Each job writes a new file: the question before replacing one has tests of its own.
        std::filesystem::remove(dir.File("short.mid"));
        ConvertAndWait();
        const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Processing finished");
        EXPECT_EQ(ProgramJob().params().tickMs, c.tickRead);
        EXPECT_EQ(ProgramJob().params().minDurationTicks, c.minDurationRead);
      }
      // The field shows what was typed, refused or not.
      EXPECT_EQ(ItemText(kTickEdit), c.tick);
    }
  });
}

TEST_F(GoTest, TypingIsLimitedToThreeAndFiveCharacters) {
  RunProgram([] {
    EXPECT_TRUE(test::TypeText(Item(kTickEdit), "12345"));
    EXPECT_TRUE(test::TypeText(Item(kMinDurationEdit), "1234567"));
    EXPECT_EQ(ItemText(kTickEdit), "123");
    EXPECT_EQ(ItemText(kMinDurationEdit), "12345");
    test::TypeText(Item(kSourceEdit), "x");
    EXPECT_EQ(ItemText(kSourceEdit), "") << "the path fields are read-only";
  });
}

// The worker's start is not taken for granted: without a thread no dialog waits for a job that
// never ends.
TEST_F(GoTest, WorkerThatCannotStartIsReportedAndNothingWaits) {
  HWND dialog = nullptr;
  bool dialogDuringBox = true;
  responder.OnMessageBox(
      [&](const MessageBoxRequest&) { dialogDuringBox = ProcessingDialog() != nullptr; });
  RunProgram([&] {
    dialog = MainDialog();
    Browse(kSourceBrowse, wav, responder);
    test::FailNextThreadStart();
    ASSERT_TRUE(ClickItem(kGoButton));
    ASSERT_TRUE(WaitFor([&] { return responder.MessageBoxCount() > 0; }));
    Settle();
    EXPECT_EQ(ProcessingDialog(), nullptr);
    EXPECT_EQ(ProgramFlags().jobRunning.load(), 0);
    EXPECT_EQ(ItemText(kStatusLine), "Ready.");
    EXPECT_TRUE(test::Describe(MainWindow()).acceptsInput);
    EXPECT_TRUE(ItemEnabled(kGoButton));
  });
  EXPECT_FALSE(dialogDuringBox);
  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't start the processing thread.");
  EXPECT_EQ(boxes[0].caption, "Processing Error");
  EXPECT_EQ(boxes[0].flags, MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
  EXPECT_EQ(boxes[0].owner, dialog);
}

}  // namespace
}  // namespace tono::ui::testing
