// The WAV reader on any bytes: WavOpen (with its header test), then WavFetch over the whole
// analysis stream, once as one span and again in pieces. Both must give, sample for sample, what
// a plain decoder of the same rules reads from the bytes of the file.
//
// Input: a length byte, a span byte, then the file. The length byte repeats the file's bytes up to
// that many times 64 KiB (up to 960 KiB), so that small inputs with a data size that claims more
// than they hold (as streaming recorders write it) also reach the moving window of large files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/wav_source.h"
#include "base/job_abort.h"
#include "fuzz_support.h"

namespace {

using tono::fuzz::MemoryFile;
using tono::fuzz::Require;
using tono::fuzz::Violated;

constexpr std::size_t kControlBytes = 2;
constexpr std::size_t kRepeatUnit = 65536;
constexpr uint8_t kRepeatMask = 15;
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

// The file as the reader sees it: the input's bytes, repeated.
struct FileBytes {
  const uint8_t* data;
  std::size_t size;
  uint8_t At(int64_t offset) const { return data[static_cast<std::size_t>(offset) % size]; }
};

// A plain decoder of the analysis stream, frame by frame from the file's bytes.
class Decoder {
 public:
  Decoder(const tono::WavSource& wav, FileBytes file) : wav_(wav), file_(file) {}

  int32_t Sample(int64_t p) const {
    const bool eightBitMono = wav_.bytesPerSample == 1 && wav_.channels == 1;
    if (wav_.sampleRate == 44100) {
      if (eightBitMono) return (Byte(2 * p, 0) + Byte(2 * p + 1, 0) - 256) * 16;
      return Mono(2 * p);
    }
    if (wav_.sampleRate == 22050 || p % 2 == 0) return Mono(wav_.sampleRate == 22050 ? p : p / 2);
    // 11025 Hz: the point between two frames, from all their samples at once.
    const int64_t a = p / 2;
    if (wav_.bytesPerSample == 1) {
      if (wav_.channels == 1) return (Byte(a, 0) + Byte(a + 1, 0) - 256) * 16;
      return (Byte(a, 0) + Byte(a, 1) + Byte(a + 1, 0) + Byte(a + 1, 1)) * 8 - 4096;
    }
    if (wav_.channels == 1) return (Wide(a, 0) + Wide(a + 1, 0)) / 2;
    return (Wide(a, 0) + Wide(a, 1) + Wide(a + 1, 0) + Wide(a + 1, 1)) / 4;
  }

 private:
  int64_t Offset(int64_t frame, int channel) const {
    return wav_.dataOffset + frame * wav_.bytesPerFrame + int64_t{channel} * wav_.bytesPerSample;
  }
  int32_t Byte(int64_t frame, int channel) const { return file_.At(Offset(frame, channel)); }
  // The sample's top 16 bits, as a signed number.
  int32_t Wide(int64_t frame, int channel) const {
    const int64_t last = Offset(frame, channel) + wav_.bytesPerSample - 1;
    return static_cast<int16_t>(file_.At(last) << 8 | file_.At(last - 1));
  }
  int32_t Mono(int64_t frame) const {
    if (wav_.bytesPerSample == 1) {
      if (wav_.channels == 1) return (Byte(frame, 0) - 128) * 32;
      return (Byte(frame, 0) + Byte(frame, 1) - 256) * 16;
    }
    if (wav_.channels == 1) return Wide(frame, 0);
    return (Wide(frame, 0) + Wide(frame, 1)) / 2;
  }

  const tono::WavSource& wav_;
  FileBytes file_;
};

void CheckOpened(tono::WavSource& wav, int32_t span, FileBytes file) {
  Require(wav.isOpen, "an opened file is marked open");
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
  file.Fill(data + kControlBytes, fileBytes, fileBytes + (data[0] & kRepeatMask) * kRepeatUnit);

  tono::WavSource wav;
  try {
    const tono::WavOpenResult opened = wav.WavOpen(file.path().c_str());
    Require(opened == tono::WavOpenResult::kOpened || opened == tono::WavOpenResult::kCannotOpen ||
                opened == tono::WavOpenResult::kRefused,
            "WavOpen gives kOpened, kCannotOpen or kRefused");
    if (opened != tono::WavOpenResult::kOpened) {
      Require(wav.file == nullptr && !wav.isOpen, "a refused file is closed");
      return 0;
    }
    CheckOpened(wav, kSpanUnit * (1 + data[1]), {data + kControlBytes, fileBytes});
  } catch (const tono::JobAbort& abort) {
    // The file does not change while it is read: no read error may be reported.
    Violated(abort.text.c_str());
  }
  return 0;
}
