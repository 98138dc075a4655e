// The WAV reader on any bytes: WavOpen (with its header test), then WavFetch over the whole
// analysis stream, once as one span and again in pieces, which must agree sample for sample.
//
// Input: a padding byte, a span byte, then the file. The padding appends that many times 64 KiB
// of zeros (up to 2 MiB), so that small inputs also reach the moving window of large files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/wav_source.h"
#include "fuzz_support.h"
#include "job/job_abort.h"

namespace {

using tono::fuzz::MemoryFile;
using tono::fuzz::Require;
using tono::fuzz::Violated;

constexpr std::size_t kControlBytes = 2;
constexpr std::size_t kPaddingUnit = 65536;
constexpr uint8_t kPaddingMask = 31;
constexpr int32_t kSpanUnit = 14;  // even, so that pieces at 11025 Hz begin on whole frames

// The analysis stream's range: 8-bit input is scaled by 32, wider input lands on 16 bits.
constexpr int32_t kEightBitLow = -4096;
constexpr int32_t kEightBitHigh = 4064;
constexpr int32_t kWideLow = -32768;
constexpr int32_t kWideHigh = 32767;

std::vector<int32_t> Fetch(tono::WavSource& wav, int32_t start, int32_t count) {
  tono::ByteBuffer out(tono::WavSource::kFirstBufferBytes);
  wav.WavFetch(out, start, count);
  const auto* samples = reinterpret_cast<const int32_t*>(out.data);
  return std::vector<int32_t>(samples, samples + (count > 0 ? count : 0));
}

void CheckOpened(tono::WavSource& wav, int32_t span) {
  Require(wav.isOpen == 1, "an opened file is marked open");
  Require(wav.frameCount >= 0, "frame count not negative");
  Require(wav.bytesPerFrame >= 1 && wav.bytesPerFrame <= 8, "1 to 8 bytes per frame");
  Require(int64_t{wav.dataOffset} + int64_t{wav.frameCount} * wav.bytesPerFrame <= wav.fileBytes,
          "the frames lie inside the file");
  const int32_t rate = wav.sampleRate;
  if (rate != 11025 && rate != 22050 && rate != 44100) return;  // refused by the pipeline

  const int32_t count = wav.analysisCount;
  const std::vector<int32_t> whole = Fetch(wav, 0, count);
  const bool eightBit = wav.bytesPerSample == 1;
  for (int32_t s : whole) {
    Require(
        s >= (eightBit ? kEightBitLow : kWideLow) && s <= (eightBit ? kEightBitHigh : kWideHigh),
        "samples in the stream's range");
  }
  // Pieces from before the start to past the end: outside the stream they are 0.
  for (int64_t start = -span; start < int64_t{count} + span; start += span) {
    const std::vector<int32_t> piece = Fetch(wav, static_cast<int32_t>(start), span);
    for (int32_t k = 0; k < span; ++k) {
      const int64_t p = start + k;
      const int32_t expected = p >= 0 && p < count ? whole[static_cast<std::size_t>(p)] : 0;
      if (piece[static_cast<std::size_t>(k)] != expected)
        Violated("a piece differs from the whole");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kControlBytes) return 0;
  static MemoryFile file;
  const std::size_t fileBytes = size - kControlBytes;
  file.Fill(data + kControlBytes, fileBytes, fileBytes + (data[0] & kPaddingMask) * kPaddingUnit);

  tono::WavSource wav;
  try {
    const int32_t opened = wav.WavOpen(file.path().c_str());
    Require(opened >= 0 && opened <= 2, "WavOpen gives 0, 1 or 2");
    if (opened != 0) {
      Require(wav.file == nullptr && wav.isOpen == 0, "a refused file is closed");
      return 0;
    }
    CheckOpened(wav, kSpanUnit * (1 + data[1]));
  } catch (const tono::JobAbort& abort) {
    // The file does not change while it is read: no read error may be reported.
    Violated(abort.text.c_str());
  }
  return 0;
}
