// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes (from the interface thread and from a worker, answered by the responder or
// by a person), file dialogs filling their record, and the current folder.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform_fixture.h"
#include "wav_writer.h"

namespace tono::platform::testing {
namespace {

namespace fs = std::filesystem;

// Drives the layer's Windows-style calls in two ways: with the fixture's responder, which gives
// the answers and records each request, or with the responder removed, so that a real QMessageBox
// opens and the test clicks it. File answers are queued before the call that uses them. Tests with
// a worker thread pump events on the interface thread until the worker's call has returned, and
// join it after that. The current folder belongs to the whole process and a file dialog can move
// it, so the fixture saves and restores it around each test.
class CommonDialogsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    savedFolder_ = fs::current_path();
    RegisterProbe();
    owner_ = MakeWindow(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  }
  void TearDown() override {
    // Restored here, before folder_ is destroyed, because a test may have left the process inside
    // that folder.
    fs::current_path(savedFolder_);
    PlatformTest::TearDown();
  }

  // Qt lists hidden top-level widgets too, hence the check for visibility. Call it on the
  // interface thread, where widgets may be used; nullptr means that no box is showing yet.
  static QMessageBox* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = dynamic_cast<QMessageBox*>(widget);
      if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
  }

  fs::path savedFolder_;
  HWND owner_ = nullptr;
  tono::testing::TempDir folder_;
};

// At namespace scope because the timer takes a plain function, which can't capture a test's
// locals. The count carries over between tests, so each test that uses it sets it to 0 before
// starting its timer.
std::atomic<int> ticks{0};
void CountTick(HWND, UINT, UINT_PTR, DWORD) {
  ++ticks;
}

TEST_F(CommonDialogsTest, TheResponderAnswersBoxesOfTheInterfaceThread) {
  EXPECT_EQ(MessageBoxA(owner_, "Time Tick must be in range of 7 to 200.", "Warring!",
                        MB_ICONERROR | MB_OK),
            IDOK);
  ASSERT_EQ(responder.MessageBoxCount(), 1u);
  MessageBoxRequest box = responder.MessageBoxes()[0];
  EXPECT_EQ(box.owner, owner_);
  EXPECT_EQ(box.text, "Time Tick must be in range of 7 to 200.");
  EXPECT_EQ(box.caption, "Warring!");
  // MB_OK is zero, so the icon flag is all that remains of the flags passed.
  EXPECT_EQ(box.flags, MB_ICONERROR);
  EXPECT_FALSE(box.fromOtherThread);
}

TEST_F(CommonDialogsTest, AWorkerWaitsForItsBoxWhileTheInterfaceThreadGoesOn) {
  ticks = 0;
  SetTimer(owner_, 500, 10, CountTick);
  std::atomic<bool> returned{false};
  bool blockedWhileOpen = false;
  bool timersRanWhileOpen = false;
  // Runs while the box is still unanswered. Two more ticks are wanted: with 3 counted at the
  // start, the wait ends at 5. `returned` is read after that wait, so the worker had time to come
  // back if its call had not blocked.
  responder.OnMessageBox([&](const MessageBoxRequest&) {
    int before = ticks;
    timersRanWhileOpen = test::PumpUntil([&] { return ticks > before + 1; }, 5000);
    blockedWhileOpen = !returned;
  });
  std::thread worker([&] {
    MessageBoxA(owner_, "Processing finished", "Finished", MB_SETFOREGROUND);
    returned = true;
  });
  // Pumping has to come before join(): the worker's box is answered through this thread, and a
  // thread stopped in join() could not answer it.
  EXPECT_TRUE(test::PumpUntil([&] { return returned.load(); }, 10000));
  worker.join();
  EXPECT_TRUE(blockedWhileOpen);
  EXPECT_TRUE(timersRanWhileOpen);
  ASSERT_EQ(responder.MessageBoxCount(), 1u);
  MessageBoxRequest box = responder.MessageBoxes()[0];
  EXPECT_TRUE(box.fromOtherThread);
  EXPECT_EQ(box.owner, owner_);
  EXPECT_EQ(box.caption, "Finished");
  EXPECT_EQ(box.flags, MB_SETFOREGROUND);
}

TEST_F(CommonDialogsTest, ARealBoxShowsItsTextAndKeepsTheLayerRunningUntilClosed) {
  // Without a responder the layer opens a real box.
  test::SetResponder(nullptr);
  ticks = 0;
  SetTimer(owner_, 1, 10, CountTick);
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int ticksWhileOpen = 0;
  QTimer closer;
  // MessageBoxA below holds this thread until the box closes, so the click must come from a timer
  // that the box's own event loop runs. The callback returns early until the box is visible and
  // three ticks have passed, and tries again 5 ms later.
  closer.callOnTimeout([&] {
    QMessageBox* box = OpenBox();
    if (box == nullptr || ticks < 3) return;
    // Title, text and icon are copied before the click, as the box can't be relied on once it is
    // closed.
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    ticksWhileOpen = ticks;
    box->button(QMessageBox::Ok)->click();
    closer.stop();
  });
  closer.start(5);
  EXPECT_EQ(MessageBoxA(nullptr, "Windowclass Registration Fails", "ERRoR", MB_OK | MB_ICONWARNING),
            IDOK);
  EXPECT_EQ(title, "ERRoR");
  EXPECT_EQ(text, "Windowclass Registration Fails");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_GE(ticksWhileOpen, 3);
}

TEST_F(CommonDialogsTest, ARealBoxFromAWorkerIsShownByTheInterfaceThread) {
  test::SetResponder(nullptr);
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    MessageBoxA(owner_, "WAV file was not read correctly.", "Processing Error",
                MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
    returned = true;
  });
  // The worker asks for the box, but it appears once this thread handles events.
  ASSERT_TRUE(test::PumpUntil([] { return OpenBox() != nullptr; }, 10000));
  QMessageBox* box = OpenBox();
  EXPECT_EQ(box->text(), "WAV file was not read correctly.");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  // MB_TASKMODAL is what asks for a box that blocks the whole application.
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_FALSE(returned);
  box->button(QMessageBox::Ok)->click();
  // The worker's call needs this thread to go on handling events after the click, so join() waits
  // until `returned` is set.
  EXPECT_TRUE(test::PumpUntil([&] { return returned.load(); }, 10000));
  worker.join();
}

// The record points into this object's own `file` and `title` buffers, so the object must outlive
// the dialog call and must not be copied: a copy's record would still point at the first one's
// buffers.
struct FileDialogFixture {
  char file[256] = "";
  char title[256] = "";
  OPENFILENAMEA record;
  explicit FileDialogFixture(HWND owner, const char* initialDir, DWORD flags) {
    record.lStructSize = kOpenFileNameSize;
    record.hwndOwner = owner;
    // Label and pattern are each ended by a zero, and the literal's own closing zero makes the
    // double zero that ends the list.
    record.lpstrFilter = "Sound files (*.wav)\0*.wav\0";
    // Filters are counted from 1.
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrFileTitle = title;
    record.nMaxFileTitle = sizeof title;
    record.lpstrInitialDir = initialDir;
    record.Flags = flags;
  }
};

TEST_F(CommonDialogsTest, AnOpenDialogRecordsItsRequestAndFillsTheRecord) {
  std::string chosen = folder_.File("take1.WAV");
  // The file has to exist, since OFN_FILEMUSTEXIST is among the flags.
  tono::testing::WriteBytes(chosen, {1, 2, 3});
  responder.QueueFileAnswer(chosen);
  FileDialogFixture dialog(owner_, "/tmp", OFN_FILEMUSTEXIST | OFN_LONGNAMES);
  ASSERT_TRUE(GetOpenFileNameA(&dialog.record));
  EXPECT_EQ(std::string(dialog.file), chosen);
  EXPECT_STREQ(dialog.title, "take1.WAV");
  // The next dialog starts in the chosen file's folder.
  EXPECT_EQ(fs::current_path(), fs::path(folder_.path()));

  ASSERT_EQ(responder.FileDialogs().size(), 1u);
  test::RecordedFileDialog request = responder.FileDialogs()[0];
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.owner, owner_);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].first, "Sound files (*.wav)");
  EXPECT_EQ(request.filters[0].second, "*.wav");
  EXPECT_EQ(request.filterIndex, 1u);
  EXPECT_EQ(request.flags, OFN_FILEMUSTEXIST | OFN_LONGNAMES);
  EXPECT_EQ(request.initialDir, "/tmp");
  EXPECT_EQ(request.structSize, 76u);
  EXPECT_EQ(request.maxFile, 256u);
  EXPECT_EQ(request.answer, chosen);
}

TEST_F(CommonDialogsTest, CancelMissingFilesAndSmallBuffersLeaveTheRecordAlone) {
  FileDialogFixture dialog(owner_, nullptr, OFN_FILEMUSTEXIST | OFN_LONGNAMES);
  // A marker that shows whether a failed call wrote to the buffer; it is checked after all three
  // refusals.
  std::strcpy(dialog.file, "earlier");
  responder.QueueFileAnswer(std::nullopt);
  EXPECT_FALSE(GetOpenFileNameA(&dialog.record));
  // A file that does not exist cannot be chosen in an open dialog that wants one.
  responder.QueueFileAnswer(folder_.File("missing.wav"));
  EXPECT_FALSE(GetOpenFileNameA(&dialog.record));
  // A path that does not fit the buffer with its zero.
  std::string existing = folder_.File("x.wav");
  tono::testing::WriteBytes(existing, {0});
  responder.QueueFileAnswer(existing);
  // One byte short: a path of 20 characters needs 21 with its zero, and 20 are offered.
  dialog.record.nMaxFile = static_cast<DWORD>(existing.size());
  EXPECT_FALSE(GetOpenFileNameA(&dialog.record));
  EXPECT_STREQ(dialog.file, "earlier");
  EXPECT_EQ(responder.FileDialogs().size(), 3u);

  // A size other than the kOpenFileNameSize set by the fixture. No answer is queued, and the count
  // of requests stays at 3.
  dialog.record.lStructSize = 88;
  EXPECT_FALSE(GetOpenFileNameA(&dialog.record));
  EXPECT_EQ(responder.FileDialogs().size(), 3u);  // refused before asking
}

TEST_F(CommonDialogsTest, ASaveDialogTakesNewNamesAndRelativeAnswersJoinTheInitialFolder) {
  FileDialogFixture dialog(owner_, folder_.path().c_str(), OFN_OVERWRITEPROMPT | OFN_LONGNAMES);
  dialog.record.lpstrFilter = "MIDI files (*.mid)\0*.mid\0";
  // The name is relative, doesn't exist yet and doesn't match the *.mid filter. It is accepted as
  // given, with no extension added, and joined to lpstrInitialDir.
  responder.QueueFileAnswer("out.txt");
  ASSERT_TRUE(GetSaveFileNameA(&dialog.record));
  EXPECT_EQ(std::string(dialog.file), folder_.File("out.txt"));
  EXPECT_STREQ(dialog.title, "out.txt");
  ASSERT_EQ(responder.FileDialogs().size(), 1u);
  EXPECT_TRUE(responder.FileDialogs()[0].save);
  EXPECT_EQ(responder.FileDialogs()[0].filters[0].second, "*.mid");
}

TEST_F(CommonDialogsTest, TheCurrentFolderNeedsRoomForItsZero) {
  fs::current_path(folder_.path());
  const std::string here = folder_.path();
  // Filled with 'x' so that a write by the refused call would show.
  std::vector<char> buffer(here.size() + 1, 'x');
  // The two results count differently. For a folder of 9 characters, a size of 9 is refused with
  // 10, the room needed with the zero; a size of 10 succeeds with 9, the length without it.
  EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(here.size()), buffer.data()), here.size() + 1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data()), here.size());
  EXPECT_EQ(std::string(buffer.data()), here);
}

}  // namespace
}  // namespace tono::platform::testing
