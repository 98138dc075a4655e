// SPDX-License-Identifier: GPL-3.0-or-later
// The GS reader on any bytes, with the frames kept in memory and on disk. A file it accepts
// must give back exactly its records, and writing them again must give the same bytes; a file
// it refuses must leave the spectrum empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/byte_order.h"
#include "base/job_abort.h"
#include "fuzz_support.h"
#include "spectrum_files/gs_file.h"

namespace {

using tono::fuzz::MemoryFile;
using tono::fuzz::Require;
using tono::fuzz::ScratchFolder;
using tono::fuzz::Violated;

// Puts each input into one reused in-memory file and reads it twice, each time into a new
// Spectrum, first with useDiskStore off and then on. After a successful read, CheckRead holds the
// spectrum and its frames against the little-endian integers in the raw input, at offsets spelled
// out here. It then writes the spectrum into the scratch folder and compares that copy with the
// input.
constexpr std::size_t kVersionAt = 41;
constexpr std::size_t kHeaderBytes = 53;
constexpr std::size_t kRecordBytes = 348;

void CheckRead(tono::Spectrum& spectrum, const uint8_t* data, std::size_t size,
               const ScratchFolder& scratch) {
  const int32_t frames = spectrum.frameCount;
  Require(frames >= 0, "frame count not negative");
  // Computed after the sign check, since a negative count would turn into a huge size here. Two
  // frames give 53 + 348 * 2 = 749 bytes; a longer input passes too, its tail unused, and the size
  // check keeps the reads below inside `data`.
  const std::size_t used = kHeaderBytes + kRecordBytes * static_cast<std::size_t>(frames);
  Require(size >= used, "the file holds every record");
  Require(std::memcmp(data + kVersionAt, "1.60", 4) == 0, "version 1.60");
  Require(spectrum.samplesPerTick == tono::LoadI32LE(data + kHeaderBytes - 4), "samples per tick");
  Require(spectrum.samplesPerTick >= 1 && spectrum.samplesPerTick <= tono::kMaxSamplesPerTick, "a usable tick");

  tono::FrameStore& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    store.EnsureCursor();
    const tono::SpectrumFrame& frame = store.Current();
    const uint8_t* record = data + kHeaderBytes + kRecordBytes * static_cast<std::size_t>(f);
    Require(frame.startSample == tono::LoadI32LE(record), "start sample as stored");
    Require(frame.samplesPerTick == tono::LoadI32LE(record + 4), "samples per tick as stored");
    Require(frame.peakNote == tono::LoadI32LE(record + 8), "peak note as stored");
    Require(frame.peakNote >= 0 && frame.peakNote < tono::kNoteCount, "a peak note that exists");
    Require(frame.samplesPerTick >= 1 && frame.samplesPerTick <= tono::kMaxSamplesPerTick, "a record's usable tick");
    for (int i = 0; i < tono::kNoteCount; ++i) {
      Require(frame.magnitude[i] == tono::LoadI32LE(record + 12 + 4 * i), "magnitude as stored");
      Require(frame.magnitude[i] >= 0, "magnitudes are not negative");
      // A record's 348 bytes are three integers and the magnitudes, so the file has no place for
      // these sums.
      Require(frame.sinSum[i] == 0 && frame.cosSum[i] == 0, "no sums");
    }
    ++store.cursor;
  }

  scratch.Clear();
  const std::string copy = scratch.File("copy.gs");
  tono::WriteGsFile(spectrum, copy.c_str());
  std::ifstream in(copy, std::ios::binary);
  const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
  Require(written.size() == used, "the copy holds header and records");
  // The equal sizes checked above keep this inside both buffers. The first 41 bytes may differ;
  // with one frame, 401 - 41 = 360 bytes are compared.
  Require(std::memcmp(written.data() + kVersionAt, data + kVersionAt, used - kVersionAt) == 0,
          "the copy repeats every byte after the header text");
  // This also catches a temporary file left by the writer, since the folder was cleared before the
  // copy.
  Require(scratch.Entries() == std::vector<std::string>{"copy.gs"}, "nothing else is written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static MemoryFile file;
  static ScratchFolder scratch;
  file.Fill(data, size);
  for (const bool onDisk : {false, true}) {
    tono::Spectrum spectrum;
    spectrum.useDiskStore = onDisk;
    try {
      const tono::GsReadResult result = tono::ReadGsFile(spectrum, file.path().c_str());
      Require(result == tono::GsReadResult::kRead || result == tono::GsReadResult::kNotRead ||
                  result == tono::GsReadResult::kWrongVersion,
              "ReadGsFile gives kRead, kNotRead or kWrongVersion");
      if (result != tono::GsReadResult::kRead) {
        Require(spectrum.store == nullptr && spectrum.frameCount == 0, "a refusal reads nothing");
        continue;
      }
      CheckRead(spectrum, data, size, scratch);
    } catch (const tono::JobAbort& abort) {
      // A bad file has to be refused through the result; a JobAbort from reading, walking or
      // writing ends the run as a failure.
      Violated(abort.text.c_str());
    }
  }
  return 0;
}
