// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions from "GO!" to the end: the processing dialog, the worker's boxes, the MIDI file,
// failures and "Cancel".
#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui::testing {
namespace {

// Runs whole conversions through the real dialogs and checks what the user sees and what lands on
// disk. Each test chooses a source with "Browse" inside RunProgram, presses "GO!" and lets the job
// run while the UI answers. The responder records the message boxes and can run a handler while a
// box is up; a JobGate holds the worker at a named progress text so that a test can act at a known
// moment. Results are mostly checked after RunProgram, from the recorded boxes, the job's
// parameters and the target file.
constexpr int kA4Key = 69;  // note index 45 + 24

std::string DialogItemText(HWND dialog, int id) {
  return Text(test::FindControl(dialog, id));
}

// Chooses the source, presses "GO!" with the gate installed, and gives the processing dialog
// once the worker stands at the gate.
HWND StartHeldJob(const std::string& source, JobGate& gate, test::RecordingResponder& responder) {
  Browse(kSourceBrowse, source, responder);
  // The gate must be in place before the click; otherwise the worker could pass the point before
  // anything holds it.
  gate.Install();
  if (!ClickItem(kGoButton) || !gate.WaitUntilHeld() ||
      !WaitFor([] { return ProcessingDialog() != nullptr; })) {
    // ADD_FAILURE doesn't stop the test, so callers must check the result for null before they use
    // the dialog.
    ADD_FAILURE() << "the job did not reach the gate";
    return nullptr;
  }
  return ProcessingDialog();
}

TEST_F(ProgramTest, ConversionShowsItsProgressAndEndsWithTheFinishedBoxAndAMidiFile) {
  // An upper-case extension: the job must open this very file.
  const std::string source = WriteTones("take1.WAV", {{440.0, 8000.0}}, 1.0);
  // Nothing creates this file beforehand; the path is the default the program derives from the
  // source, with ".mid" in place of ".WAV".
  const std::string target = dir.File("take1.mid");
  // Filled in by the message box handler and checked after the run, when the dialog no longer
  // exists. The start values are the failing ones: if the handler never runs, dialogOpen,
  // mainAcceptsInput, barFull and total each break their check below.
  struct AtBox {
    bool dialogOpen = false;
    std::string sourceLabel, targetLabel, status;
    bool mainAcceptsInput = true;
    bool barFull = false;
    int32_t total = 0;
    test::WindowInfo bar;
    test::WindowInfo dialog;
  } atBox;
  responder.OnMessageBox([&](const MessageBoxRequest&) {
    // The worker waits in its box; the processing dialog stays open meanwhile, its bar full.
    const HWND dialog = ProcessingDialog();
    atBox.dialogOpen = dialog != nullptr;
    // Without a dialog there is nothing to describe; dialogOpen stays false and the ASSERT after
    // the run reports it.
    if (dialog == nullptr) return;
    atBox.dialog = test::Describe(dialog);
    atBox.sourceLabel = DialogItemText(dialog, kSourceNameLabel);
    atBox.targetLabel = DialogItemText(dialog, kTargetNameLabel);
    atBox.status = ItemText(kStatusLine);
    atBox.mainAcceptsInput = test::Describe(MainWindow()).acceptsInput;
    atBox.total = ProgramFlags().progressTotal.load();
    const HWND bar = test::FindControl(dialog, kProgressBar);
    atBox.barFull = WaitFor([&] {
      const test::WindowInfo info = test::Describe(bar);
      // The upper bound is compared with the low 16 bits of the total, the position with the whole
      // of it. For a total up to 65535, say 3000, both must read 3000.
      return info.progressUpper == (atBox.total & 0xFFFF) && info.progressPosition == atBox.total;
    });
    // Read once more after the wait, so that a failure message shows the bar's last state even
    // when the wait timed out.
    atBox.bar = test::Describe(bar);
  });
  // Handles are kept out here because the owner checks come after the run, when the windows can no
  // longer be looked up.
  HWND dialog = nullptr;
  HWND main = nullptr;
  RunProgram([&] {
    dialog = MainDialog();
    main = MainWindow();
    Browse(kSourceBrowse, source, responder);
    ConvertAndWait();
    EXPECT_TRUE(test::Describe(MainWindow()).acceptsInput);
  });

  const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
  // ASSERT rather than EXPECT, since the lines below index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Processing finished");
  EXPECT_EQ(boxes[0].caption, "Finished");
  EXPECT_EQ(boxes[0].flags, MB_SETFOREGROUND);
  EXPECT_EQ(boxes[0].owner, dialog);
  EXPECT_TRUE(boxes[0].fromOtherThread);

  ASSERT_TRUE(atBox.dialogOpen);
  EXPECT_EQ(atBox.dialog.owner, main);
  EXPECT_EQ(atBox.dialog.style & WS_SYSMENU, 0u) << "the dialog has no close button";
  EXPECT_EQ(atBox.sourceLabel, "take1.WAV");
  EXPECT_EQ(atBox.targetLabel, "take1.mid");
  EXPECT_EQ(atBox.status, "Working.");
  EXPECT_FALSE(atBox.mainAcceptsInput);
  EXPECT_GT(atBox.total, 0);
  EXPECT_NE(atBox.total, 100) << "the spectrum step sets its own total";
  EXPECT_TRUE(atBox.barFull) << "range " << atBox.bar.progressLower << ".."
                             << atBox.bar.progressUpper << ", at " << atBox.bar.progressPosition;
  EXPECT_EQ(atBox.bar.progressLower, 0);

  // Compares the characters, case included: a path changed to ".wav" would fail here.
  EXPECT_STREQ(ProgramJob().params().sourcePath, source.c_str());
  // The equalizer wasn't touched, so each level handed to the job is still the full 1000.
  for (int32_t level : ProgramJob().params().levels) EXPECT_EQ(level, 1000);
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(NoteOnKeys(tono::testing::ReadBytes(target)).count(kA4Key));
}

// One way to make a job fail, with the text its error box must show; sampleRate is the rate the
// test file is written with.
struct FailureCase {
  const char* name;
  int32_t sampleRate;
  bool removeSource;
  const char* text;
};

TEST_F(ProgramTest, FailedConversionShowsItsErrorBoxAndWritesNoMidiFile) {
  const FailureCase cases[] = {
      {"missing source", 22050, true, "WAV file was not read correctly."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    responder.Clear();
    const std::string source = WriteTones("fails.wav", {{440.0, 8000.0}}, 0.5, c.sampleRate);
    const std::string target = dir.File("fails.mid");
    bool dialogOpenAtBox = false;
    responder.OnMessageBox(
        [&](const MessageBoxRequest&) { dialogOpenAtBox = ProcessingDialog() != nullptr; });
    HWND dialog = nullptr;
    RunProgram([&] {
      dialog = MainDialog();
      Browse(kSourceBrowse, source, responder);
      // The file goes only after it has been chosen, so it is the job that meets the missing file,
      // not the file choice.
      if (c.removeSource) std::filesystem::remove(source);
      ConvertAndWait();
    });
    const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "Processing Error");
    EXPECT_EQ(boxes[0].flags, MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
    EXPECT_EQ(boxes[0].owner, dialog);
    EXPECT_TRUE(boxes[0].fromOtherThread);
    EXPECT_TRUE(dialogOpenAtBox) << "the dialog closes only after the box";
    EXPECT_FALSE(std::filesystem::exists(target));
    // Each round starts the program anew, so the state is reset and the responder set again before
    // the next one.
    test::Reset();
    test::SetResponder(&responder);
  }
}

// "Cancel" (once or twice), Esc and the window manager's close request during the spectrum
// step end the job at its next cancellation test, without a box. The dialog stays above the
// main window meanwhile, and closing the main window is refused in its status line.
TEST_F(ProgramTest, CancelDuringTheSpectrumClosesTheDialogWithoutBoxOrMidiFile) {
  // One user action that asks for cancellation; act returns whether the input could be delivered,
  // not whether the job ended.
  struct Way {
    const char* name;
    std::function<bool(HWND)> act;
  };
  const auto cancelButton = [](HWND dialog) {
    return test::ClickButton(test::FindControl(dialog, kCancelButton));
  };
  const Way ways[] = {
      {"Cancel twice", [&](HWND dialog) { return cancelButton(dialog) && cancelButton(dialog); }},
      {"Esc", [](HWND dialog) { return test::PressKey(dialog, test::Key::Escape); }},
      {"window manager", [](HWND dialog) { return test::RequestClose(dialog); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    responder.Clear();
    const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 2.0);
    const std::string target = dir.File("song.mid");
    // Held just before the spectrum's computation begins.
    JobGate gate("Processing Wav File:");
    RunProgram([&] {
      const HWND dialog = StartHeldJob(source, gate, responder);
      // A failed ASSERT leaves only this lambda; the test goes on after RunProgram.
      ASSERT_NE(dialog, nullptr);
      const test::WindowInfo info = test::Describe(dialog);
      EXPECT_EQ(info.transientFor, MainWindow());
      EXPECT_TRUE(info.ownedType);
      EXPECT_TRUE(info.modalForWindowManager);
      // The disabled path fields stay readable: grey text on the face colour.
      for (int id : {kSourceEdit, kTargetEdit}) {
        const QImage pixels = test::ClientPixels(Item(id));
        // Starts at white and keeps the smallest grey value found, which is that of the text. It
        // must lie within 4 of 0x80 (128), so from 124 to 132: black text, near 0, would fail.
        int darkest = 255;
        for (int y = 0; y < pixels.height(); ++y) {
          for (int x = 0; x < pixels.width(); ++x) {
            darkest = std::min(darkest, qGray(pixels.pixel(x, y)));
          }
        }
        EXPECT_NEAR(darkest, 0x80, 4) << id;
        // Samples the second column from the right, half-way down, for the background colour.
        EXPECT_EQ(pixels.pixel(pixels.width() - 2, pixels.height() / 2), 0xFFC0C0C0u) << id;
      }
      EXPECT_FALSE(test::ClickCloseButton(dialog)) << "the dialog has no close button";

      // True means that the request was delivered; the window still refuses to close, as the next
      // checks show.
      EXPECT_TRUE(test::RequestClose(MainWindow()));
      EXPECT_TRUE(WaitFor([] {
        return ItemText(kStatusLine) == "Working. The window can be closed once the job has ended.";
      }));
      EXPECT_NE(MainDialog(), nullptr);
      // Must be checked before the cancelling action, or the wait for the flag below could not
      // tell which of the two set it.
      EXPECT_EQ(ProgramFlags().cancelRequested.load(), 0) << "closing the main window cancels nothing";

      EXPECT_TRUE(way.act(dialog));
      EXPECT_TRUE(WaitFor([] { return ProgramFlags().cancelRequested.load() == 1; }));
      // The dialog stays until the worker has ended.
      Settle();
      // The worker still stands at the gate here, so the very same dialog must be open although
      // the cancel has been taken.
      EXPECT_EQ(ProcessingDialog(), dialog);
      gate.Release();
      // The wait gets the longer conversion limit, because the worker has to run on to its next
      // cancellation test first.
      EXPECT_TRUE(WaitFor([] { return ProcessingDialog() == nullptr; }, kConversionMs));
      EXPECT_TRUE(WaitFor([] { return ItemText(kStatusLine) == "Ready."; }));
      EXPECT_EQ(ProgramFlags().jobRunning.load(), 0);
      // Once the job has ended, the main window closes.
      EXPECT_TRUE(test::RequestClose(MainWindow()));
      EXPECT_TRUE(WaitFor([] { return MainWindow() == nullptr; }));
    });
    // Covers a round in which a failed ASSERT left the lambda before its own release; otherwise it
    // is a second release of the same gate.
    gate.Release();
    EXPECT_EQ(responder.MessageBoxCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(target));
    test::Reset();
    test::SetResponder(&responder);
  }
}

// Nothing tests the flag after the spectrum step: the job finishes.
TEST_F(ProgramTest, CancelAfterTheSpectrumLetsTheJobFinish) {
  const std::string source = WriteTones("song.wav", {{440.0, 8000.0}}, 1.0);
  const std::string target = dir.File("song.mid");
  // Holds the worker after the spectrum step, the opposite side of it from the gate in the test
  // above.
  JobGate gate("Frequency calculations done");
  RunProgram([&] {
    const HWND dialog = StartHeldJob(source, gate, responder);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(test::ClickButton(test::FindControl(dialog, kCancelButton)));
    // The flag must be set before the gate opens; otherwise the job might finish before the cancel
    // arrives, and the test would show nothing about it.
    EXPECT_TRUE(WaitFor([] { return ProgramFlags().cancelRequested.load() == 1; }));
    gate.Release();
    EXPECT_TRUE(WaitFor([] { return ProcessingDialog() == nullptr; }, kConversionMs));
  });
  gate.Release();
  ASSERT_EQ(responder.MessageBoxCount(), 1u);
  EXPECT_EQ(responder.MessageBoxes()[0].text, "Processing finished");
  EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace tono::ui::testing
