// SPDX-License-Identifier: GPL-3.0-or-later
// The two "Browse" buttons: the file dialogs they run, and what a choice (or a cancel) does to
// the paths, the target's default and "GO!".
#include <filesystem>
#include <string>

#include "base/path_field.h"
#include "program_fixture.h"
#include "ui/main_dialog.h"
#include "ui/path_parts.h"
#include "ui/resource_ids.h"

namespace tono::ui::testing {
namespace {

// Drives both "Browse" buttons, and a path on the command line, with scripted answers and checks
// the fields, the job's paths and the state of "GO!". Browse hands the responder a path to choose,
// or nullopt for a cancelled dialog, and the responder records each request with its flags and
// start folder. No conversion is run, so the files can be empty. The displayed path and the job's
// path are separate state, which is why many tests compare both. Tests that run several cases
// reset the program after each and set the responder again.
std::string JobSource() {
  return OnUi([] { return std::string(mainDialogState.jobParams.sourcePath); });
}
// The string is built inside the OnUi call, so the caller gets a copy and not a pointer into the
// dialog's state.
std::string JobTarget() {
  return OnUi([] { return std::string(mainDialogState.jobParams.targetPath); });
}

class FileChoiceTest : public ProgramTest {
 protected:
  // Creates an empty file in the test folder and returns its full path. A subfolder in the name
  // must exist already.
  std::string Touch(const std::string& name) {
    const std::string path = dir.File(name);
    tono::testing::WriteBytes(path, {});
    return path;
  }
};

TEST_F(FileChoiceTest, DialogsAskWithTheirFiltersFlagsAndTheCurrentFolder) {
  // Before a first choice the dialogs start in the process's current folder, so it is set to a
  // known one before the program runs.
  std::filesystem::current_path(dir.path());
  RunProgram([&] {
    Browse(kSourceBrowse, std::nullopt, responder);
    Browse(kTargetBrowse, std::nullopt, responder);
  });
  const std::vector<test::RecordedFileDialog> asked = responder.FileDialogs();
  // ASSERT, as both entries are indexed below: the source dialog first, then the target dialog.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].filters,
            (std::vector<std::pair<std::string, std::string>>{{"Sound files (*.wav)", "*.wav"}}));
  EXPECT_EQ(asked[0].flags, OFN_FILEMUSTEXIST | OFN_LONGNAMES);
  EXPECT_TRUE(asked[1].save);
  EXPECT_EQ(asked[1].filters,
            (std::vector<std::pair<std::string, std::string>>{{"MIDI files (*.mid)", "*.mid"}}));
  EXPECT_EQ(asked[1].flags, OFN_OVERWRITEPROMPT | OFN_LONGNAMES);
  for (const test::RecordedFileDialog& request : asked) {
    EXPECT_EQ(request.structSize, kOpenFileNameSize);
    EXPECT_EQ(request.filterIndex, 1u);
    EXPECT_EQ(request.initialDir, dir.path());
    EXPECT_EQ(request.maxFileTitle, static_cast<DWORD>(kPathCapacity));
  }
}

TEST_F(FileChoiceTest, DialogsAreOwnedByTheMainWindow) {
  HWND main = nullptr;
  RunProgram([&] {
    // Taken while the program runs; after the run the window can no longer be looked up.
    main = MainWindow();
    Browse(kSourceBrowse, std::nullopt, responder);
  });
  ASSERT_EQ(responder.FileDialogs().size(), 1u);
  EXPECT_EQ(responder.FileDialogs()[0].owner, main);
}

TEST_F(FileChoiceTest, CancellingTheFirstSourceDialogLeavesTheStart) {
  RunProgram([&] {
    Browse(kSourceBrowse, std::nullopt, responder);
    EXPECT_EQ(ItemText(kSourceEdit), "");
    EXPECT_EQ(ItemText(kTargetEdit), "");
    EXPECT_FALSE(ItemEnabled(kGoButton));
    // The flag is read on its own because an empty field alone would not show whether the
    // cancelled dialog counted as a choice.
    EXPECT_FALSE(OnUi([] { return mainDialogState.sourceChosen; }));
  });
  EXPECT_EQ(responder.MessageBoxCount(), 0u);
}

// Linux tells take1.WAV from take1.wav: the job converts the file that was chosen.
TEST_F(FileChoiceTest, SourceKeepsItsOwnNameAndTheTargetDefaultsToMid) {
  const std::string source = Touch("take1.WAV");
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    EXPECT_EQ(ItemText(kSourceEdit), source);
    EXPECT_EQ(JobSource(), source);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("take1.mid"));
    EXPECT_EQ(JobTarget(), dir.File("take1.mid"));
    EXPECT_TRUE(ItemEnabled(kGoButton));
  });
}

TEST_F(FileChoiceTest, NextDialogStartsInTheFolderOfTheLastChoice) {
  std::filesystem::create_directory(dir.File("sounds"));
  const std::string source = Touch("sounds/a.wav");
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    // Cancelled on purpose: only the folder this second dialog was asked to start in matters.
    Browse(kTargetBrowse, std::nullopt, responder);
  });
  ASSERT_EQ(responder.FileDialogs().size(), 2u);
  EXPECT_EQ(responder.FileDialogs()[1].initialDir, dir.File("sounds"));
}

TEST_F(FileChoiceTest, TargetTakesTheMidExtensionWhateverWasTyped) {
  RunProgram([&] {
    Browse(kTargetBrowse, dir.File("out.txt"), responder);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("out.mid"));
    EXPECT_EQ(JobTarget(), dir.File("out.mid"));
    // Only a source choice enables "GO!".
    EXPECT_FALSE(ItemEnabled(kGoButton));
    EXPECT_TRUE(OnUi([] { return mainDialogState.targetChosen; }));

    // A name without an extension gets ".mid" added, whereas "out.txt" above had its extension
    // replaced.
    Browse(kTargetBrowse, dir.File("plain"), responder);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("plain.mid"));
  });
}

TEST_F(FileChoiceTest, SourceChoiceReplacesAnEarlierTarget) {
  const std::string source = Touch("song.wav");
  RunProgram([&] {
    // The target is chosen first here; the later source choice must overwrite it with its own
    // default.
    Browse(kTargetBrowse, dir.File("mine.mid"), responder);
    Browse(kSourceBrowse, source, responder);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("song.mid"));
    EXPECT_TRUE(ItemEnabled(kGoButton));
  });
}

// A cancelled source dialog after an earlier choice keeps the source, but the target goes back
// to the source's default.
TEST_F(FileChoiceTest, CancelledLaterSourceKeepsSourceAndResetsTarget) {
  const std::string source = Touch("song.wav");
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    Browse(kTargetBrowse, dir.File("mine.mid"), responder);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("mine.mid"));
    // The cancel still has an effect: the target "mine.mid" is dropped for the default, while the
    // source stays.
    Browse(kSourceBrowse, std::nullopt, responder);
    EXPECT_EQ(ItemText(kSourceEdit), source);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("song.mid"));
    EXPECT_TRUE(ItemEnabled(kGoButton));
  });
}

TEST_F(FileChoiceTest, CancelledTargetDialogKeepsTheTarget) {
  const std::string source = Touch("song.wav");
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    Browse(kTargetBrowse, dir.File("mine.mid"), responder);
    Browse(kTargetBrowse, std::nullopt, responder);
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("mine.mid"));
  });
}

// An empty file whose path has `length` characters, `extension` (with its dot) included, its
// name made of `letter` (one character, of one or more bytes). A name holds at most 255 bytes,
// so the path goes through folders of 100.
std::string LongPath(const tono::testing::TempDir& dir, size_t length,
                     const std::string& extension, const std::string& letter = "n") {
  std::string folder = dir.path();
  // Each pass adds 101 characters, the slash and 100 letters. With length 255 and a start folder
  // of 20, 234 are left, then 133, then 32, so two folders are added. The name's part thus has at
  // most 100 characters, which keeps even two-byte letters under 255 bytes.
  while (length - folder.size() - 1 > 100) {
    folder += "/" + std::string(100, 'd');
    std::filesystem::create_directories(folder);
  }
  std::string name;
  // Fills what is left after the slash and the extension: in the example 32 - 4 = 28 letters, so
  // 222 + 1 + 28 + 4 = 255. The sizes are unsigned, so the rest must hold at least the extension.
  for (size_t i = 0; i < length - folder.size() - 1 - extension.size(); ++i) name += letter;
  const std::string path = folder + "/" + name + extension;
  tono::testing::WriteBytes(path, {});
  return path;
}

// One chosen path and whether it must be taken; letter is the character its name is filled with.
struct LengthCase {
  const char* name;
  size_t length;  // of the chosen path, in characters
  const char* extension;
  bool accepted;
  const char* letter = "n";
};

// The job's path fields hold 255 characters; the target is the chosen name with ".mid".
TEST_F(FileChoiceTest, SourcePathsThatDoNotFitAreRefusedAndChangeNothing) {
  // Both the chosen path and its ".mid" form must fit. With 254 characters and ".w", the stem has
  // 252 and the target 256, so it is refused; with ".wa" the stem has 251 and the target exactly
  // 255, so it is accepted.
  const LengthCase cases[] = {
      {"255 characters, .wav", 255, ".wav", true},
      {"256 characters", 256, ".wav", false},
      {"fits, but not with .mid in place of .w", 254, ".w", false},
      {"fits, with .mid in place of .wa", 254, ".wa", true},
      // Characters, not bytes: a name of two-byte letters.
      {"255 characters of over 255 bytes", 255, ".wav", true, "\xC3\xA9"},
      {"256 characters of two-byte letters", 256, ".wav", false, "\xC3\xA9"},
  };
  const std::string earlier = Touch("earlier.wav");
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string chosen = LongPath(dir, c.length, c.extension, c.letter);
    // LongPath measures the folder in bytes, so this confirms that the finished path really has
    // the wanted number of characters.
    ASSERT_EQ(PathCharacters(chosen), c.length);
    responder.Clear();
    RunProgram([&] {
      // A first, valid choice gives a refused one something to leave unchanged.
      Browse(kSourceBrowse, earlier, responder);
      Browse(kSourceBrowse, chosen, responder);
      const std::string shown = c.accepted ? chosen : earlier;
      EXPECT_EQ(ItemText(kSourceEdit), shown);
      EXPECT_EQ(JobSource(), shown);
      if (!c.accepted) {
        EXPECT_EQ(ItemText(kTargetEdit), dir.File("earlier.mid"));
      }
    });
    const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "This path is too long: paths can have at most 255 characters.");
      EXPECT_EQ(boxes[0].caption, "Be Careful!");
      EXPECT_EQ(boxes[0].flags, MB_ICONWARNING);
    }
    test::Reset();
    test::SetResponder(&responder);
  }
}

TEST_F(FileChoiceTest, TargetThatDoesNotFitWithMidIsRefused) {
  const std::string source = Touch("song.wav");
  // The path itself fits, but 252 characters of stem plus ".mid" make 256, one too many.
  const std::string tooLong = LongPath(dir, 254, ".m");
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    Browse(kTargetBrowse, tooLong, responder);
    // Still the default from the source choice: the refused target changed neither the field nor
    // the job's path.
    EXPECT_EQ(ItemText(kTargetEdit), dir.File("song.mid"));
    EXPECT_EQ(JobTarget(), dir.File("song.mid"));
  });
  ASSERT_EQ(responder.MessageBoxCount(), 1u);
  EXPECT_EQ(responder.MessageBoxes()[0].caption, "Be Careful!");
}

struct CommandLineCase {
  const char* name;
  const char* commandLine;  // relative to the test folder, which is the current folder
  const char* source;       // the source taken, in the test folder; null: refused
};

// "tonoscribe song.wav" (a file manager's "Open with") takes the file as the open dialog would.
TEST_F(FileChoiceTest, AFileOnTheCommandLineIsTakenAsTheSource) {
  Touch("song.WAV");
  Touch("my take.wav");
  std::filesystem::create_directory(dir.File("sub"));
  // A row with a source expects the full path in the test folder, whatever form the argument had;
  // "sub/../song.WAV" must therefore appear without its detour through "sub". The last two rows
  // name something that is not a file that can be opened.
  const CommandLineCase cases[] = {
      {"a name in the current folder", "song.WAV", "song.WAV"},
      {"a name with a blank", "my take.wav", "my take.wav"},
      {"a path through another folder", "sub/../song.WAV", "song.WAV"},
      {"a missing file", "gone.wav", nullptr},
      {"a folder", "sub", nullptr},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are relative, so they only resolve if the current folder is the test folder
    // when the program starts.
    std::filesystem::current_path(dir.path());
    responder.Clear();
    RunProgram(
        [&] {
          if (c.source != nullptr) {
            const std::string source = dir.File(c.source);
            const PathParts parts = SplitPath(source);
            EXPECT_EQ(ItemText(kSourceEdit), source);
            EXPECT_EQ(JobSource(), source);
            // The folder part is joined to the name without a slash in between, so it must carry
            // its own at the end.
            EXPECT_EQ(ItemText(kTargetEdit), parts.folder + parts.name + ".mid");
            EXPECT_TRUE(ItemEnabled(kGoButton));
            // The next dialog starts in the file's folder.
            Browse(kTargetBrowse, std::nullopt, responder);
            // The responder was cleared before this run and the source came without a dialog, so
            // the target dialog is the only one recorded.
            ASSERT_EQ(responder.FileDialogs().size(), 1u);
            EXPECT_EQ(responder.FileDialogs()[0].initialDir, dir.path());
          } else {
            EXPECT_EQ(ItemText(kSourceEdit), "");
            EXPECT_FALSE(ItemEnabled(kGoButton));
          }
        },
        c.commandLine);
    const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
    if (c.source != nullptr) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      // The box quotes the argument as it was given, not the full path made from it.
      EXPECT_EQ(boxes[0].text, std::string(c.commandLine) + " is not a file that can be opened.");
      EXPECT_EQ(boxes[0].caption, "Be Careful!");
    }
    test::Reset();
    test::SetResponder(&responder);
  }
}

}  // namespace
}  // namespace tono::ui::testing
