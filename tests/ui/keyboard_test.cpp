// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog's keys: Tab and Shift+Tab in the order of the dialog's table, Enter for "GO!".
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"

namespace tono::ui::testing {
namespace {

// The control of the main dialog that has the focus (0 if none of them has).
int Focused() {
  for (int id : {kSourceEdit, kSourceBrowse, kTargetBrowse, kTargetEdit, kEqualizerToggle,
                 kGoButton, kExitButton, kMinDurationEdit, kTickEdit}) {
    if (test::Describe(Item(id)).hasFocus) return id;
  }
  return 0;
}

// Sends the key one press at a time and settles after each, so that the focus has moved before
// Focused reads it. The result holds one id for each press, or 0 where none of the listed controls
// has the focus.
std::vector<int> FocusAfterEach(test::Key key, int presses) {
  std::vector<int> seen;
  for (int i = 0; i < presses; ++i) {
    EXPECT_TRUE(test::PressKey(MainDialog(), key));
    Settle();
    seen.push_back(Focused());
  }
  return seen;
}

class KeyboardTest : public ProgramTest {};

TEST_F(KeyboardTest, TabGoesRoundTheControlsInTheOrderOfTheTable) {
  const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 0.2);
  RunProgram([&] {
    EXPECT_EQ(Focused(), kSourceEdit) << "the first tab stop has the focus at the start";
    // "GO!" is disabled until a source is chosen: Tab passes over it.
    EXPECT_EQ(FocusAfterEach(test::Key::Tab, 8),
              (std::vector<int>{kSourceBrowse, kTargetBrowse, kTargetEdit, kEqualizerToggle,
                                kExitButton, kMinDurationEdit, kTickEdit, kSourceEdit}));
    Browse(kSourceBrowse, source, responder);
    // The focus is put on a known control first, so the expected order does not depend on where
    // the click on the browse button left it. With "GO!" now enabled, a full round takes nine
    // presses instead of eight.
    ASSERT_TRUE(test::FocusControl(Item(kSourceEdit)));
    EXPECT_EQ(
        FocusAfterEach(test::Key::ShiftTab, 9),
        (std::vector<int>{kTickEdit, kMinDurationEdit, kExitButton, kGoButton, kEqualizerToggle,
                          kTargetEdit, kTargetBrowse, kSourceBrowse, kSourceEdit}));
  });
}

TEST_F(KeyboardTest, EnterPressesGoOnlyWhileItIsEnabled) {
  const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 0.2);
  RunProgram([&] {
    ASSERT_TRUE(test::FocusControl(Item(kTickEdit)));
    EXPECT_TRUE(test::PressKey(MainDialog(), test::Key::Enter));
    Settle();
    // A "GO!" command without paths would answer with a warning box, so a count of 0 shows that
    // Enter did not reach it.
    EXPECT_EQ(responder.MessageBoxCount(), 0u) << "\"GO!\" is disabled: nothing to press";
    EXPECT_EQ(ProcessingDialog(), nullptr);

    Browse(kSourceBrowse, source, responder);
    ASSERT_TRUE(test::FocusControl(Item(kTickEdit)));
    ASSERT_TRUE(test::TypeText(Item(kTickEdit), "25"));
    EXPECT_TRUE(test::PressKey(MainDialog(), test::Key::Enter));
    EXPECT_TRUE(WaitFor([&] { return responder.MessageBoxCount() > 0; }, kConversionMs));
    // The fixture destroys the main window as soon as the script returns, so the script stays
    // until the job has ended.
    EXPECT_TRUE(WaitFor([] { return ItemText(kStatusLine) == "Ready."; }, kConversionMs));
  });
  ASSERT_EQ(responder.MessageBoxCount(), 1u);
  EXPECT_EQ(responder.MessageBoxes()[0].text, "Processing finished");
  // The typed 25 in the job's parameters shows that Enter started the job with the field's current
  // text.
  EXPECT_EQ(ProgramJob().params().tickMs, 25);
}

}  // namespace
}  // namespace tono::ui::testing
