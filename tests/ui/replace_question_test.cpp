// SPDX-License-Identifier: GPL-3.0-or-later
// "GO!" before a job writes over an existing MIDI file: it asks unless the save dialog has
// confirmed that very file, and "No" leaves everything as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"

namespace tono::ui::testing {
namespace {

const std::vector<uint8_t> kOldBytes = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};

struct ReplaceCase {
  const char* name;
  std::optional<std::string> targetAnswer;  // typed in the save dialog; none: the default target
  const char* written;                      // the file the job writes, in the test folder
  bool asks;
};

// The fields as the user sees them.
struct Fields {
  std::string source, target, tick, minDuration, status;
  bool goEnabled = false;
  bool operator==(const Fields&) const = default;
};

Fields ReadFields() {
  return Fields{ItemText(kSourceEdit),      ItemText(kTargetEdit), ItemText(kTickEdit),
                ItemText(kMinDurationEdit), ItemText(kStatusLine), ItemEnabled(kGoButton)};
}

class ReplaceQuestionTest : public ProgramTest {};

TEST_F(ReplaceQuestionTest, AsksBeforeReplacingAFileThatTheSaveDialogDidNotConfirm) {
  const ReplaceCase cases[] = {
      {"default target beside the source", std::nullopt, "song.mid", true},
      {"typed name without extension", "hour", "hour.mid", true},
      {"typed name with another extension", "hour.txt", "hour.mid", true},
      {"typed name whose extension differs in case", "hour.MID", "hour.mid", true},
      {"confirmed in the save dialog", "hour.mid", "hour.mid", false},
  };
  const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 0.3);
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = dir.File(c.written);
    tono::testing::WriteBytes(written, kOldBytes);
    responder.Clear();
    HWND dialog = nullptr;
    RunProgram([&] {
      dialog = MainDialog();
      Browse(kSourceBrowse, source, responder);
      if (c.targetAnswer) Browse(kTargetBrowse, dir.File(*c.targetAnswer), responder);
      ASSERT_EQ(ItemText(kTargetEdit), written);
      if (c.asks) {
        SetItemText(kTickEdit, "25");
        const Fields before = ReadFields();
        responder.QueueBoxAnswer(IDNO);
        ASSERT_TRUE(ClickItem(kGoButton));
        ASSERT_TRUE(WaitFor([&] { return responder.MessageBoxCount() > 0; }));
        Settle();
        EXPECT_EQ(ProcessingDialog(), nullptr);
        EXPECT_EQ(ProgramFlags().jobRunning.load(), 0);
        EXPECT_TRUE(ReadFields() == before) << "\"No\" changed a field";
        EXPECT_EQ(tono::testing::ReadBytes(written), kOldBytes);
        // "Yes" lets the job replace it.
        responder.QueueBoxAnswer(IDYES);
      }
      ConvertAndWait();
    });
    const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
    const size_t questions = c.asks ? 2 : 0;
    ASSERT_EQ(boxes.size(), questions + 1);
    for (size_t i = 0; i < questions; ++i) {
      EXPECT_EQ(boxes[i].text, written + " already exists.\nDo you want to replace it?");
      EXPECT_EQ(boxes[i].caption, "Be Careful!");
      EXPECT_EQ(boxes[i].flags, MB_YESNO | MB_ICONWARNING);
      EXPECT_EQ(boxes[i].owner, dialog);
    }
    EXPECT_EQ(boxes.back().text, "Processing finished");
    EXPECT_FALSE(NoteOnKeys(tono::testing::ReadBytes(written)).empty());
    test::Reset();
    test::SetResponder(&responder);
  }
}

// Only an existing file is asked about; a confirmed choice stays confirmed for later jobs, and
// a new source choice takes the confirmation back with the target it replaces.
TEST_F(ReplaceQuestionTest, NoQuestionForANewFileOrAgainForAConfirmedOne) {
  const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 0.3);
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    ConvertAndWait();
    ASSERT_EQ(responder.MessageBoxCount(), 1u) << "song.mid did not exist";

    Browse(kTargetBrowse, dir.File("mine.mid"), responder);
    ConvertAndWait();
    ConvertAndWait();
    EXPECT_EQ(responder.MessageBoxCount(), 3u) << "mine.mid was confirmed in the save dialog";

    Browse(kSourceBrowse, source, responder);
    responder.QueueBoxAnswer(IDNO);
    ASSERT_TRUE(ClickItem(kGoButton));
    ASSERT_TRUE(WaitFor([&] { return responder.MessageBoxCount() > 3; }));
    Settle();
    EXPECT_EQ(ProcessingDialog(), nullptr);
  });
  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3].text, dir.File("song.mid") + " already exists.\nDo you want to replace it?");
}

}  // namespace
}  // namespace tono::ui::testing
