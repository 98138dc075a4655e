// SPDX-License-Identifier: GPL-3.0-or-later
// Files that the desktop program does not read itself: one message names the file and the way
// to convert it, before any question about the target, and nothing is written.
#include <filesystem>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/recording_check.h"
#include "ui/resource_ids.h"

namespace tono::ui::testing {
namespace {

// Runs the program once for each kind of file that it refuses, chosen through the browse button or
// given on the command line, and expects a single warning. A target file with known bytes stands
// ready beforehand, so both a replace question and a write would show. The wording of the warning
// is checked by a separate test, without the program.
struct OtherFile {
  const char* name;
  const char* file;
  std::vector<uint8_t> bytes;
  bool fromCommandLine;
};

// Builds a WAV file of 4000 zero samples; the cases differ in their header values, such as format
// tag 1 for PCM and 3 for float.
std::vector<uint8_t> Wav(int32_t rate, int16_t formatTag, int16_t bits) {
  tono::testing::WavLayout layout;
  layout.sampleRate = rate;
  layout.formatTag = formatTag;
  layout.bitsPerSample = bits;
  return tono::testing::MakeWav(layout, std::vector<int32_t>(4000, 0));
}

// Gives a 4096-byte file that only its first bytes identify: "fLaC" is followed by 4092 filler
// bytes.
std::vector<uint8_t> Starting(const std::string& magic) {
  std::vector<uint8_t> bytes(magic.begin(), magic.end());
  bytes.resize(4096, 0x55);
  return bytes;
}

class OtherFileTest : public ProgramTest {};

TEST_F(OtherFileTest, IsNamedBeforeTheReplaceQuestionAndNothingIsWritten) {
  const OtherFile cases[] = {
      {"48 kHz PCM", "take.wav", Wav(48000, 1, 16), false},
      {"float samples", "take.wav", Wav(22050, 3, 32), false},
      {"MP3", "take.mp3", Starting("ID3\x04"), false},
      {"FLAC", "take.flac", Starting("fLaC"), false},
      {"FLAC on the command line", "take.flac", Starting("fLaC"), true},
  };
  for (const OtherFile& c : cases) {
    SCOPED_TRACE(c.name);
    // A box left from the previous case would end the wait for this one at once.
    responder.Clear();
    const std::string source = dir.File(c.file);
    tono::testing::WriteBytes(source, c.bytes);
    // The target exists: the replace question would come, if the file were read.
    const std::string target = dir.File("take.mid");
    tono::testing::WriteBytes(target, {'k', 'e', 'p', 't'});
    RunProgram(
        [&] {
          if (!c.fromCommandLine) Browse(kSourceBrowse, source, responder);
          // Both ways of naming the file must fill the source field before "GO!" is pressed.
          ASSERT_EQ(ItemText(kSourceEdit), source);
          ASSERT_TRUE(ClickItem(kGoButton));
          EXPECT_TRUE(WaitFor([&] { return responder.MessageBoxCount() > 0; }));
          // A second box or a processing dialog that is already due gets its chance to appear
          // before the checks.
          Settle();
          EXPECT_EQ(ProcessingDialog(), nullptr);
          EXPECT_EQ(ItemText(kStatusLine), "Ready.");
        },
        c.fromCommandLine ? source : "");
    const std::vector<MessageBoxRequest> boxes = responder.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "one message, and no replace question";
    EXPECT_EQ(boxes[0].text, OtherFileMessage(source));
    EXPECT_EQ(boxes[0].caption, "Be Careful!");
    EXPECT_EQ(boxes[0].flags, MB_ICONWARNING);
    EXPECT_EQ(tono::testing::ReadBytes(target), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    // SetUp and TearDown run once for the whole loop, so each case resets the seams itself and
    // installs the responder again for the next run.
    test::Reset();
    test::SetResponder(&responder);
  }
}

TEST(OtherFileMessage, NamesTheFileWhatIsReadAndTheConverter) {
  const std::string text = OtherFileMessage("/music/take.flac");
  // Searching backwards from position 0 can match only at the start, so the path must be the whole
  // first line.
  EXPECT_EQ(text.rfind("/music/take.flac\n", 0), 0u);
  for (const char* part : {"PCM WAV", "11025, 22050 or 44100 Hz", "tonoscribe-cli"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace tono::ui::testing
