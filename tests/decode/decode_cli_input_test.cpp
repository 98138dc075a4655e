// SPDX-License-Identifier: GPL-3.0-or-later
// Files as people have them through the built tonoscribe-cli: damaged files of every kind say
// what is wrong in one line of ours and write nothing, the decoders say nothing of their own,
// and an input that cannot be read twice (a named pipe) is read once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "conversion_support.h"
#include "sound_writer.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::CliProcess;
using testing::CliResult;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

const std::vector<testing::Tone> kTones = {{440.0, 9000, 0.0, 1.0}, {659.26, 8000, 0.5, 1.5}};

// Two seconds of the tones as a WAV original of our own.
std::string WriteOriginal(const TempDir& dir) {
  const std::string path = dir.File("original.wav");
  testing::WriteWavOriginal(path, kTones, 2.0);
  return path;
}

const std::string kFfmpeg = "ffmpeg -nostdin -v error -y ";

// The bytes of `bytes` with `count` bytes of noise (always the same) put in at `at`.
Bytes WithNoise(Bytes bytes, std::size_t at, std::size_t count) {
  std::mt19937 noise(29);
  Bytes inserted(count);
  for (uint8_t& b : inserted) b = static_cast<uint8_t>(noise());
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
  return bytes;
}

// Where `tag` first appears in `bytes`.
std::size_t Find(const Bytes& bytes, const std::string& tag) {
  const auto it = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  return static_cast<std::size_t>(it - bytes.begin());
}

struct DamagedFile {
  const char* name;
  const char* file;
  // Makes the file from the WAV original; false when a tool failed.
  std::function<bool(const std::string& original, const std::string& path)> make;
  std::string reason;  // after "Can't read sound file PATH: ", or the start of it when `prefix`
  bool prefix = false;
};

void PrintTo(const DamagedFile& f, std::ostream* os) { *os << f.name; }

// Makes `path` with `command`, then changes its bytes with `edit`.
std::function<bool(const std::string&, const std::string&)> Made(
    const std::string& command, std::function<Bytes(Bytes)> edit = nullptr) {
  return [=](const std::string& original, const std::string& path) {
    if (!testing::MakeWithTools(command, original, path)) return false;
    if (edit) WriteBytes(path, edit(ReadBytes(path)));
    return true;
  };
}

Bytes FirstHalf(Bytes bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

std::vector<DamagedFile> DamagedFiles() {
  const std::string m4a = kFfmpeg + "-i {in} -c:a aac -movflags +faststart {out}";
  return {
      {"EmptyMp3", "x.mp3", [](const std::string&, const std::string& path) {
         WriteBytes(path, {});
         return true;
       }, "the file is empty."},
      {"Mp3WithNoiseInside", "x.mp3",
       Made(kFfmpeg + "-i {in} {out}", [](Bytes b) { return WithNoise(b, b.size() / 2, 3000); }),
       "its sound cannot be decoded after ", true},
      {"M4aCutShort", "x.m4a", Made(m4a, FirstHalf), "the file ends inside the sound's packet at ",
       true},
      {"M4aWithoutItsMoovAtom", "x.m4a", Made(kFfmpeg + "-i {in} -c:a aac {out}", FirstHalf),
       "a damaged QuickTime / MOV file (Invalid data found when processing input)."},
      {"M4aWithNoiseAfterItsHeader", "x.m4a", Made(m4a, [](Bytes b) {
         const std::size_t data = Find(b, "mdat") + 4;
         Bytes noise = WithNoise({}, 0, b.size() - data);
         std::copy(noise.begin(), noise.end(), b.begin() + static_cast<std::ptrdiff_t>(data));
         return b;
       }), "its sound cannot be decoded after 0.00 s: ", true},
      {"VideoWithoutSound", "x.mkv",
       Made(kFfmpeg + "-f lavfi -i color=c=gray:s=32x32:r=5 -t 1 -c:v mpeg4 {out}"),
       "it holds no sound."},
      {"SoundOfNoFrames", "x.mkv", Made(kFfmpeg + "-i {in} -t 0 -c:a flac {out}"),
       "a damaged Matroska / WebM file (End of file)."},
      {"UnknownCodec", "x.mkv", Made(kFfmpeg + "-i {in} -c:a flac {out}", [](Bytes b) {
         b[Find(b, "A_FLAC") + 5] = 'X';  // the codec's name in the track entry
         return b;
       }), "its sound is in a codec that is not known."},
  };
}

class DamagedFileTest : public ::testing::TestWithParam<DamagedFile> {};

// One line of ours, exit 1, the old target as it was and nothing else written.
TEST_P(DamagedFileTest, SaysWhatIsWrongInOneLineAndWritesNothing) {
  const DamagedFile& f = GetParam();
  TempDir dir;
  const std::string original = WriteOriginal(dir);
  const std::string path = dir.File(f.file);
  ASSERT_TRUE(f.make(original, path));
  WriteBytes(dir.File("x.mid"), {'o', 'l', 'd'});
  const std::vector<std::string> before = dir.Entries();
  const CliResult r = RunCli({path});
  EXPECT_EQ(r.exitCode, 1);
  const std::string line = "ERROR: " + path + ": Can't read sound file " + path + ": ";
  ASSERT_EQ(r.err.compare(0, line.size(), line), 0) << r.err;
  const std::string reason = r.err.substr(line.size());
  if (f.prefix) {
    EXPECT_EQ(reason.compare(0, f.reason.size(), f.reason), 0) << reason;
    EXPECT_EQ(reason.substr(reason.size() - 2), ".\n") << reason;
    EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << reason;
  } else {
    EXPECT_EQ(reason, f.reason + "\n");
  }
  EXPECT_EQ(ReadBytes(dir.File("x.mid")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFileTest, ::testing::ValuesIn(DamagedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// A FLAC file one frame shorter than its header says is damaged, and the line says by how
// much: one frame, not "2.00 s before 2.00 s".
TEST(CliDecodeDamage, AFlacFileOneFrameShortSaysByHowMuch) {
  TempDir dir;
  const std::string path = dir.File("short.flac");
  testing::WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                      testing::ToneFrames(kTones, 44100, 2.0, 2, 16));
  // STREAMINFO's 36-bit count of frames ends at byte 26 of the file: one more than it holds.
  Bytes bytes = ReadBytes(path);
  uint64_t count = bytes[21] & 0x0Fu;
  for (int i = 22; i < 26; ++i) count = count << 8 | bytes[i];
  ASSERT_EQ(count, 88200u);
  ++count;
  for (int i = 25; i >= 22; --i, count >>= 8) bytes[i] = static_cast<uint8_t>(count);
  bytes[21] = static_cast<uint8_t>((bytes[21] & 0xF0u) | (count & 0x0Fu));
  WriteBytes(path, bytes);
  const CliResult r = RunCli({"-q", path});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: " + path + ": Can't read sound file " + path +
                       ": the sound ends 1 frame (0.02 ms) before its stated length of 88201 "
                       "frames (2.00 s).\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"short.flac"}));
}

// MP3 files as sox, lame and ffmpeg write them convert, and nothing but the information line is
// printed: no decoder's notes.
TEST(CliDecodeQuiet, Mp3FilesOfEveryToolConvertWithoutADecodersNotes) {
  TempDir dir;
  const std::string original = WriteOriginal(dir);
  for (const std::string& command :
       {std::string("sox {in} -C 192 {out}"), std::string("lame --quiet -t {in} {out}"),
        std::string("cat {in} | lame --quiet - {out}"), kFfmpeg + "-i {in} -write_xing 0 {out}",
        kFfmpeg + "-i {in} {out}"}) {
    SCOPED_TRACE(command);
    const std::string path = dir.File("take.mp3");
    ASSERT_TRUE(testing::MakeWithTools(command, original, path));
    const CliResult r = RunCli({"--progress", "never", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("WAV name:" + path + " Length: ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
}

// A named pipe is read once, as standard input is, and gives the file that its contents give.
TEST(CliDecodePipe, ANamedPipeIsReadOnceAndConverts) {
  TempDir dir;
  const std::string original = WriteOriginal(dir);
  const std::string mp3 = dir.File("take.mp3");
  ASSERT_TRUE(testing::MakeWithTools(kFfmpeg + "-i {in} {out}", original, mp3));
  ASSERT_EQ(RunCli({"-q", "-o", dir.File("file.mid"), mp3}).exitCode, 0);
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const Bytes bytes = ReadBytes(mp3);
  std::thread writer([&] {
    const int fd = open(pipe.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  const CliResult r = RunCli({"-o", dir.File("pipe.mid"), pipe});
  writer.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("WAV name:" + pipe + " Length: ", 0), 0u) << r.out;
  EXPECT_EQ(ReadBytes(dir.File("pipe.mid")), ReadBytes(dir.File("file.mid")));
}

// A character device is read once too, to its end: /dev/null gives an empty file.
TEST(CliDecodePipe, ACharacterDeviceIsReadOnce) {
  TempDir dir;
  const CliResult r = RunCli({"-o", dir.File("null.mid"), "/dev/null"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: /dev/null: Can't read sound file /dev/null: the file is empty.\n");
  EXPECT_TRUE(dir.Entries().empty());
}

// A pipe that nobody writes to is waited for, and an interrupt ends the wait: exit 130, nothing
// written. A watchdog ends the child if it hangs.
TEST(CliDecodePipe, AnInterruptEndsTheWaitForASilentPipe) {
  TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  CliProcess cli({pipe});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cli.Signal(SIGINT);
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 100 && !finished.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!finished.load()) cli.Signal(SIGKILL);
  });
  const CliResult r = cli.Finish();
  finished.store(true);
  watchdog.join();
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pipe"}));
}

}  // namespace
}  // namespace tono
