// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real desktop program headless: its entry point on the interface thread, the test's
// script on a second thread that acts as the user through the layer's test seams.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_seams.h"
#include "ui/gui_reporter.h"
#include "wav_writer.h"

namespace tono::ui::testing {

using namespace tono::platform;

// How long a script waits for the program to react, and for a conversion to end. Only a limit
// for a program that has gone wrong; nothing is measured against it.
inline constexpr int kReactMs = 10000;
inline constexpr int kConversionMs = 120000;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program and, once its main dialog shows, `script` on a second thread. What the
  // script leaves open is closed afterwards, so that the program ends. Returns the exit code.
  // `commandLine` is what the program gets as its command line.
  int RunProgram(const std::function<void()>& script, const std::string& commandLine = "");

  // A WAV file of `seconds` of the tones in the test folder; returns its path.
  std::string WriteTones(const std::string& name, const std::vector<tono::testing::Tone>& tones,
                         double seconds, int32_t sampleRate = 22050);

  test::RecordingResponder responder;
  tono::testing::TempDir dir;

 private:
  std::filesystem::path startFolder_;
};

// Stands in for the program's reporter: holds the worker at the trace text that starts with
// `at` until the script releases it, so that a script can act while the job stands at a known
// step. The job's end goes to the program's own boxes.
class JobGate : public JobReporter {
 public:
  explicit JobGate(std::string at) : at_(std::move(at)) {}
  // Makes the program's job report here; the program's own reporter returns with its next run.
  void Install();
  bool WaitUntilHeld(int timeoutMs = kReactMs);
  void Release();

  void JobFailed(const char* text) override { boxes_.JobFailed(text); }
  void JobFinished() override { boxes_.JobFinished(); }
  void LogStep(const char* text) override { Hold(text); }
  void LogDetail(const char* text) override { Hold(text); }

 private:
  void Hold(const char* text);

  std::string at_;
  GuiReporter boxes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// --- For scripts (any thread) ------------------------------------------------------------------

// Runs `work` on the interface thread and gives its result.
template <typename Work>
auto OnUi(Work work) -> decltype(work()) {
  decltype(work()) result{};
  test::RunOnUiThread([&] { result = work(); });
  return result;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kReactMs);
// Serves what is due now. Only where nothing pending can open a modal dialog: the script would
// wait inside it.
void Settle();

HWND MainWindow();
HWND MainDialog();
HWND Item(int id);  // a control of the main dialog
std::string Text(HWND window);
std::string ItemText(int id);
bool ItemEnabled(int id);
void SetItemText(int id, const std::string& text);
bool ClickItem(int id);
HWND ProcessingDialog();  // the open processing dialog, or null
HWND Equalizer();         // the equalizer window, or null

// Chooses `path` in the next file dialog of the "Browse" button `button`, and waits until the
// dialog has been answered.
void Browse(int button, const std::optional<std::string>& path,
            test::RecordingResponder& responder);

// Presses "GO!" and waits until the conversion's processing dialog has come and gone.
void ConvertAndWait();

// The keys of every note-on with a velocity above 0 in a Standard MIDI File.
std::set<int> NoteOnKeys(const std::vector<uint8_t>& midi);

}  // namespace tono::ui::testing
