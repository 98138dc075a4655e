// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV reader's header and whole-file loading on any bytes: WavOpen (with its header test),
// then WavFetch over the whole analysis stream, once as one span and again in pieces from before
// the start to past the end. Every sample must be what a plain decoder of the same rules reads
// from the bytes of the file. Files larger than the whole-file limit, read through the moving
// window, are the target wav_window_fuzzer.
//
// Input: a span byte, then the file.
#include <cstddef>
#include <cstdint>

#include "audio/wav_source.h"
#include "base/job_abort.h"
#include "fuzz_support.h"
#include "wav_stream_check.h"

namespace {

using tono::fuzz::Require;

constexpr std::size_t kControlBytes = 1;
constexpr int32_t kSpanUnit = 14;  // even, so that pieces at 11025 Hz begin on whole frames

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kControlBytes) return 0;
  static tono::fuzz::MemoryFile file;
  const uint8_t* bytes = data + kControlBytes;
  const std::size_t fileBytes = size - kControlBytes;
  file.Fill(bytes, fileBytes);

  // One reader for the whole run, as a job keeps its own: nothing may carry over from one file
  // to the next.
  static tono::WavSource wav;
  try {
    const tono::WavOpenResult opened = wav.WavOpen(file.path().c_str());
    Require(opened == tono::WavOpenResult::kOpened || opened == tono::WavOpenResult::kCannotOpen ||
                opened == tono::WavOpenResult::kRefused,
            "WavOpen gives kOpened, kCannotOpen or kRefused");
    if (opened != tono::WavOpenResult::kOpened) {
      Require(wav.file == nullptr && !wav.isOpen, "a refused file is closed");
      return 0;
    }
    tono::fuzz::CheckOpenedHeader(wav);
    if (!tono::fuzz::FetchableRate(wav)) return 0;
    const tono::fuzz::StreamDecoder decoder(wav, bytes);
    const int32_t count = wav.analysisCount;
    tono::fuzz::CheckSpan(wav, decoder, 0, count);
    const int32_t span = kSpanUnit * (1 + data[0]);
    for (int64_t start = -span; start < int64_t{count} + span; start += span) {
      tono::fuzz::CheckSpan(wav, decoder, static_cast<int32_t>(start), span);
    }
  } catch (const tono::JobAbort& abort) {
    // The file does not change while it is read: no read error may be reported.
    tono::fuzz::Violated(abort.text.c_str());
  }
  return 0;
}
