// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "audio/wav_source.h"

namespace tono::fuzz {
namespace {

namespace fs = std::filesystem;

// What a target holds before a job runs: a failed job must leave exactly these bytes.
constexpr char kOldContents[] = "old contents of the target";

constexpr char kMidiName[] = "out.mid";
constexpr char kGsName[] = "out.gs";
constexpr char kAsciiName[] = "out.txt";

// Bits of the third control byte. A disk store costs a file system file per job, which takes
// longer than the rest of a short job: it takes three bits, so that one input in eight uses it.
constexpr uint8_t kDiskStoreBits = 1 | 64 | 128;
constexpr uint8_t kCancelBit = 2;
constexpr uint8_t kMoreOutputsBit = 4;
constexpr uint8_t kVaryLevelsBit = 8;
// Two bits choose the analysis threads. Each thread more costs a job about a tenth of its time
// to start, so half the inputs take one.
constexpr int kThreadsShift = 4;
constexpr uint8_t kThreadsMask = 3;
constexpr int32_t kThreadChoices[kThreadsMask + 1] = {1, 1, 2, 4};

// Durations beyond a few seconds of ticks only repeat what shorter ones test.
constexpr int32_t kMaxFuzzedDuration = 255;

// The first choice of `threads` (1 when there is none).
int ThreadBits(int32_t threads) {
  for (int bits = 0; bits <= kThreadsMask; ++bits) {
    if (kThreadChoices[bits] == threads) return bits;
  }
  return 0;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Plant(const std::string& path) {
  std::ofstream(path, std::ios::binary) << kOldContents;
}

}  // namespace

void Violated(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

MemoryFile::MemoryFile() {
  fd_ = memfd_create("tonoscribe-fuzz-input", 0);
  Require(fd_ >= 0, "memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  close(fd_);
}

void MemoryFile::Fill(const uint8_t* data, std::size_t size) {
  // Written over the old contents before the length is set, so that the pages stay.
  Require(pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size), "pwrite");
  Require(ftruncate(fd_, static_cast<off_t>(size)) == 0, "ftruncate");
}

ScratchFolder::ScratchFolder() {
  path_ = (fs::temp_directory_path() / ("tonoscribe-fuzz-" + std::to_string(getpid()))).string();
  fs::create_directories(path_);
  Clear();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchFolder::Clear() const {
  for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}

JobControls JobControls::From(const uint8_t* bytes) {
  JobControls c;
  c.tickMs = kTickMs.minimum + bytes[0] % (kTickMs.maximum - kTickMs.minimum + 1);
  c.minDurationTicks = std::min<int32_t>(bytes[1], kMaxFuzzedDuration);
  c.diskStore = (bytes[2] & kDiskStoreBits) == kDiskStoreBits;
  c.cancel = (bytes[2] & kCancelBit) != 0;
  c.moreOutputs = (bytes[2] & kMoreOutputsBit) != 0;
  c.varyLevels = (bytes[2] & kVaryLevelsBit) != 0;
  c.threads = kThreadChoices[bytes[2] >> kThreadsShift & kThreadsMask];
  c.levelSeed = bytes[3];
  return c;
}

std::vector<uint8_t> JobControls::Encode() const {
  const auto flags =
      static_cast<uint8_t>((diskStore ? kDiskStoreBits : 0) | (cancel ? kCancelBit : 0) |
                           (moreOutputs ? kMoreOutputsBit : 0) | (varyLevels ? kVaryLevelsBit : 0) |
                           ThreadBits(threads) << kThreadsShift);
  return {static_cast<uint8_t>(tickMs - kTickMs.minimum), static_cast<uint8_t>(minDurationTicks),
          flags, levelSeed};
}

void JobControls::FillLevels(int32_t (&levels)[kNoteCount]) const {
  for (int i = 0; i < kNoteCount; ++i) {
    // Spread over the whole range, zeros included, differently for each seed.
    levels[i] = varyLevels ? (i * 97 + levelSeed * 13) % (kLevel.maximum + 1) : kLevel.maximum;
  }
}

int RunCheckedJob(const std::string& source, PipelineInput input, const JobControls& controls,
                  const ScratchFolder& scratch) {
  static SharedFlags flags;
  static SilentReporter reporter;
  // One job for the whole run, as the desktop program keeps one: it must not carry anything
  // from one input into the next.
  static auto* job = new ConversionJob(flags, reporter);

  const bool fromGs = input == PipelineInput::kGs;
  // The refined analysis writes MIDI files only.
  const bool moreOutputs = controls.moreOutputs && input != PipelineInput::kWavRefined;
  // From a GS file the further output replaces the MIDI file; from a recording it adds the GS
  // file and the ASCII dump to it.
  const JobOutputs outputs = {
      .midi = !(fromGs && moreOutputs), .gs = !fromGs && moreOutputs, .ascii = moreOutputs};
  std::vector<std::string> targets;
  if (outputs.midi) targets.push_back(kMidiName);
  if (outputs.gs) targets.push_back(kGsName);
  if (outputs.ascii) targets.push_back(kAsciiName);

  scratch.Clear();
  JobParams params;
  std::snprintf(params.sourcePath, kPathCapacity, "%s", fromGs ? "" : source.c_str());
  std::snprintf(params.targetPath, kPathCapacity, "%s",
                outputs.midi ? scratch.File(kMidiName).c_str() : "");
  controls.FillLevels(params.levels);
  params.tickMs = controls.tickMs;
  params.minDurationTicks = controls.minDurationTicks;
  std::snprintf(params.gsPath, kPathCapacity, "%s",
                fromGs ? source.c_str() : (outputs.gs ? scratch.File(kGsName).c_str() : ""));
  std::snprintf(params.asciiPath, kPathCapacity, "%s",
                moreOutputs ? scratch.File(kAsciiName).c_str() : "");
  params.input = fromGs ? JobInput::kGsFile : JobInput::kRecording;
  params.outputs = outputs;
  params.analysis = input == PipelineInput::kWavRefined ? Analysis::kRefined : Analysis::kClassic;
  params.useDiskStore = controls.diskStore;
  params.analysisThreads = controls.threads;
  for (const std::string& name : targets) Plant(scratch.File(name));
  flags.cancelRequested.store(controls.cancel ? 1 : 0);

  const int result = RunJob(*job, params);

  Require(result == 0 || result == 1, "RunJob gives 0 or 1");
  Require(flags.jobRunning.load() == 0, "jobRunning is 0 after the job");
  Require(!job->holdsState(), "the working state is released");
  std::vector<std::string> expected = targets;
  std::sort(expected.begin(), expected.end());
  // No temporary file may stay behind, whatever the result.
  Require(scratch.Entries() == expected, "the scratch folder holds only the targets");
  for (const std::string& name : targets) {
    const std::string bytes = Contents(scratch.File(name));
    if (result != 0) {
      Require(bytes == kOldContents, "a failed job leaves an existing target as it was");
    } else {
      Require(bytes != kOldContents, "a finished job replaces every target");
    }
  }
  if (result == 0) {
    Require(flags.progressDone.load() == flags.progressTotal.load(), "a full bar at the end");
    if (outputs.midi) {
      Require(Contents(scratch.File(kMidiName)).compare(0, 4, "MThd") == 0, "a MIDI header");
    }
  }
  return result;
}

void InitializePipeline() {
  Require(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout to /dev/null");
}

void FuzzPipeline(const uint8_t* data, std::size_t size, PipelineInput input,
                  bool (*accepted)(const std::string& path)) {
  if (size < JobControls::kControlBytes || size > kMaxPipelineInput) return;
  static MemoryFile file;
  static ScratchFolder scratch;
  const JobControls controls = JobControls::From(data);
  file.Fill(data + JobControls::kControlBytes, size - JobControls::kControlBytes);
  const bool convertible = accepted(file.path());
  const int result = RunCheckedJob(file.path(), input, controls, scratch);
  // Only the analysis of a WAV job tests the cancel flag.
  if (input == PipelineInput::kGs || !controls.cancel)
    Require((result == 0) == convertible, "an accepted file converts");
}

bool WavConvertible(const std::string& path) {
  WavSource wav;
  if (wav.WavOpen(path.c_str()) != WavOpenResult::kOpened) return false;
  return wav.sampleRate == 11025 || wav.sampleRate == 22050 || wav.sampleRate == 44100;
}

}  // namespace tono::fuzz
