// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_files/ascii_dump.h"

#include "analysis/level_map.h"
#include "base/output_file.h"

namespace tono {
namespace {

constexpr int32_t kTenthsPerTick = 10;

}  // namespace

void WriteAsciiLine(const SpectrumFrame& frame, std::FILE* out) {
  // The tick time in tenths, formed in 32 bits as the format has always had it: the product
  // wraps past 214748364 samples. A frame without a tick length (no file that the reader accepts
  // holds one) shows 0 instead of dividing by zero.
  const auto tenths = static_cast<int32_t>(static_cast<uint32_t>(frame.startSample) *
                                           static_cast<uint32_t>(kTenthsPerTick));
  int32_t time = 0;
  if (frame.samplesPerTick != 0) {
    // In 64 bits, so that -2^31 / -1 wraps instead of trapping.
    time = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(tenths) / frame.samplesPerTick));
  }
  std::fprintf(out, "%d ", time);
  for (int i = 0; i < kNoteCount; ++i) {
    std::fprintf(out, "%f ", MagnitudeLevel(frame.magnitude[i]));
  }
  std::fputc('\n', out);
}

void WriteAsciiDump(Spectrum& spectrum, const char* path, StagedOutputs* staging) {
  OutputFile out(path, "ASCII file", staging);
  std::FILE* stream = out.Stream();
  std::fputs("0 ", stream);
  for (int k = 1; k <= kNoteCount; ++k) std::fprintf(stream, "%f ", static_cast<double>(k));
  std::fputc('\n', stream);
  if (spectrum.store != nullptr) {
    FrameStore& store = *spectrum.store;
    store.Rewind();
    for (int32_t f = 0; f < spectrum.frameCount; ++f) {
      store.EnsureCursor();
      const SpectrumFrame frame = store.Current();
      ++store.cursor;
      out.CheckCancel();
      WriteAsciiLine(frame, stream);
    }
  }
  out.Commit();
}

}  // namespace tono
