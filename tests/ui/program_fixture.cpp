// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_fixture.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "ui/main_dialog.h"
#include "ui/program.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui::testing {

// Drives the program from a test's script: RunProgram starts the entry point, waits for the main
// window, runs the script and then destroys the window so that the entry point can return. The
// helpers reach windows through the interface thread or the test seams, and let pending work
// proceed through WaitFor and Settle. JobGate blocks the worker inside a trace call until the
// script releases it. NoteOnKeys works on finished MIDI bytes alone.
void ProgramTest::SetUp() {
  // The file dialogs move the current folder, as they do for a user.
  startFolder_ = std::filesystem::current_path();
  test::SetResponder(&responder);
}

void ProgramTest::TearDown() {
  test::Reset();
  std::filesystem::current_path(startFolder_);
}

int ProgramTest::RunProgram(const std::function<void()>& script, const std::string& commandLine) {
  return test::RunWithScript(
      [commandLine] {
        // The entry point takes a writable char pointer, and the captured string is const inside
        // this lambda.
        std::string text = commandLine;
        return ProgramWinMain(ProgramInstance(), nullptr, text.data(), SW_SHOWNORMAL);
      },
      [&] {
        if (WaitFor(
                [] { return MainDialog() != nullptr && test::Describe(MainWindow()).visible; })) {
          script();
        } else {
          ADD_FAILURE() << "the main window did not appear";
        }
        // This also runs when the main window did not appear in time; a window that the script has
        // already closed is skipped.
        test::RunOnUiThread([] {
          if (HWND window = test::FindWindowByClass("BaseWindow")) DestroyWindow(window);
        });
      });
}

std::string ProgramTest::WriteTones(const std::string& name,
                                    const std::vector<tono::testing::Tone>& tones, double seconds,
                                    int32_t sampleRate) {
  tono::testing::WavLayout layout;
  layout.sampleRate = sampleRate;
  const std::string path = dir.File(name);
  tono::testing::WriteBytes(
      path, tono::testing::MakeWav(
                layout, tono::testing::SynthesizeTones(tones, sampleRate, seconds, 1, 16)));
  return path;
}

void JobGate::Install() {
  SetProgramReporter(this);
}

bool JobGate::WaitUntilHeld(int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The predicate covers a worker that arrived before this call; on a timeout the result is false.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return held_; });
}

void JobGate::Release() {
  std::lock_guard lock(mutex_);
  // The flag stays set, so later matching texts pass straight through and a second call does no
  // harm.
  released_ = true;
  changed_.notify_all();
}

void JobGate::Hold(const char* text) {
  // Other trace texts return without touching the lock, so the worker runs on until it reaches the
  // chosen step.
  if (std::string_view(text).substr(0, at_.size()) != at_) return;
  std::unique_lock lock(mutex_);
  held_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  return test::PumpUntil(condition, timeoutMs);
}

void Settle() {
  test::PumpPending();
}

HWND MainWindow() {
  return test::FindWindowByClass("BaseWindow");
}

HWND MainDialog() {
  return OnUi([] { return mainDialog; });
}

HWND Item(int id) {
  return OnUi([id] { return GetDlgItem(mainDialog, id); });
}

std::string Text(HWND window) {
  return test::Describe(window).text;
}

std::string ItemText(int id) {
  return Text(Item(id));
}

bool ItemEnabled(int id) {
  return test::Describe(Item(id)).enabled;
}

void SetItemText(int id, const std::string& text) {
  test::RunOnUiThread([&] { SetDlgItemTextA(mainDialog, id, text.c_str()); });
}

bool ClickItem(int id) {
  return test::ClickButton(Item(id));
}

HWND ProcessingDialog() {
  return test::FindWindowByText("Processing...");
}

HWND Equalizer() {
  return test::FindWindowByClass("Level Control");
}

void Browse(int button, const std::optional<std::string>& path,
            test::RecordingResponder& responder) {
  // The count is taken before the click, so dialogs from earlier calls do not satisfy the wait
  // below.
  const size_t asked = responder.FileDialogs().size();
  responder.QueueFileAnswer(path);
  ASSERT_TRUE(ClickItem(button));
  ASSERT_TRUE(WaitFor([&] { return responder.FileDialogs().size() > asked; }));
  // The dialog's answer is handled in the same message: what follows it is due now.
  Settle();
}

void ConvertAndWait() {
  // Before the click the program is already idle and "Ready."; only a changed worker handle tells
  // the finished job from one that has not started.
  const HANDLE before = OnUi([] { return mainDialogState.worker; });
  ASSERT_TRUE(ClickItem(kGoButton));
  EXPECT_TRUE(WaitFor(
      [before] {
        return mainDialogState.worker != before && ProgramFlags().jobRunning.load() == 0 &&
               ProcessingDialog() == nullptr && ItemText(kStatusLine) == "Ready.";
      },
      kConversionMs));
}

namespace {

uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes.at(at + i);
  return value;
}

// Each byte adds seven bits, and a set top bit means that another follows: 0x81 0x48 gives 1 * 128
// + 72 = 200. The position ends up behind the last byte read.
uint32_t VariableLength(const std::vector<uint8_t>& bytes, size_t& at) {
  uint32_t value = 0;
  uint8_t byte = 0;
  do {
    byte = bytes.at(at++);
    value = (value << 7) | (byte & 0x7F);
  } while (byte & 0x80);
  return value;
}

}  // namespace

std::set<int> NoteOnKeys(const std::vector<uint8_t>& midi) {
  std::set<int> keys;
  if (midi.size() < 14 || std::memcmp(midi.data(), "MThd", 4) != 0) {
    ADD_FAILURE() << "not a MIDI file";
    return keys;
  }
  // The first track follows the 8-byte chunk header and the header data, usually at 8 + 6 = 14.
  size_t chunk = 8 + BigEndian(midi, 4, 4);
  while (chunk + 8 <= midi.size()) {
    const size_t end = chunk + 8 + BigEndian(midi, chunk + 4, 4);
    size_t at = chunk + 8;
    uint8_t status = 0;
    while (at < end) {
      VariableLength(midi, at);
      // Running status: a byte below 0x80 is already data, so the previous status stays in force
      // and the position does not move.
      if (midi.at(at) & 0x80) status = midi.at(at++);
      if (status == 0xFF) {
        ++at;  // meta type
        // The call moves the position past the length bytes before the sum reads it, as C++17
        // evaluates the right side first.
        at += VariableLength(midi, at);
      } else if (status == 0xF0 || status == 0xF7) {
        at += VariableLength(midi, at);
      } else {
        const uint8_t kind = status & 0xF0;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        // A note-on with velocity 0 means note-off, so it adds no key.
        if (kind == 0x90 && midi.at(at + 1) > 0) keys.insert(midi.at(at));
        at += dataBytes;
      }
    }
    chunk = end;
  }
  return keys;
}

}  // namespace tono::ui::testing
