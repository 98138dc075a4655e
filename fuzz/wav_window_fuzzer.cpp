// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV reader's moving window: files larger than the whole-file limit, read by WavFetch in
// spans that step forward as the spectrum reads ticks, jump back and ahead, begin before the
// start, end past the end, and span more than a window holds. Every sample must be what a plain
// decoder of the same rules reads from the bytes of the file.
//
// Input: a length byte, kSpans span descriptions, then the start of the file (its header and
// first bytes). The file is that start repeated up to the whole-file limit plus the length byte
// times 2 KiB: from just under the limit, loaded whole, to about twice the window. Every 64 KiB
// block after the first has its bytes XORed with a mask of its own, so that a window or piece
// read from the wrong place gives other samples.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_source.h"
#include "base/job_abort.h"
#include "fuzz_support.h"
#include "wav_stream_check.h"

namespace {

constexpr std::size_t kLengthUnit = 2048;
constexpr std::size_t kMaskBlock = 65536;
constexpr uint8_t kMaskStep = 0x9D;  // odd: every block of a file gets a different mask
constexpr int kSpans = 8;
constexpr std::size_t kSpanBytes = 5;  // where (2), a nudge (1), a count code (2)
constexpr std::size_t kControlBytes = 1 + kSpans * kSpanBytes;
constexpr uint16_t kAfterLast = 0xFFFF;  // where: right after the span before
constexpr int32_t kNudgeUnit = 7;        // samples; odd, so that nudges reach every position
// Count codes from here on give long spans, up to 2^19 samples: more than a window holds. They
// take the time of a hundred short ones, so they are one in 64.
constexpr uint16_t kLongSpans = 0xFC00;
constexpr int32_t kLongSpanUnit = 512;
constexpr int32_t kShortSpanLimit = 4410;  // samples: up to the longest tick

uint16_t LoadU16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// The file of an input: its start repeated to a length, the blocks masked, in a memory file.
class RepeatedFile {
 public:
  // Many inputs differ from the one before only in their spans: their file is already there.
  void Set(const uint8_t* start, std::size_t size, std::size_t length) {
    if (contents_.size() == length && start_.size() == size &&
        std::equal(start_.begin(), start_.end(), start)) {
      return;
    }
    start_.assign(start, start + size);
    contents_.resize(length);
    // The repetitions double with each copy.
    std::memcpy(contents_.data(), start, std::min(size, length));
    for (std::size_t filled = size; filled < length; filled *= 2) {
      std::memcpy(contents_.data() + filled, contents_.data(), std::min(filled, length - filled));
    }
    // Word by word: most inputs bring a file of their own.
    for (std::size_t block = 1; block * kMaskBlock < length; ++block) {
      const uint64_t mask = static_cast<uint8_t>(block * kMaskStep) * 0x0101010101010101u;
      const std::size_t end = std::min(length, (block + 1) * kMaskBlock);
      std::size_t o = block * kMaskBlock;
      for (; o + sizeof mask <= end; o += sizeof mask) {
        uint64_t word;
        std::memcpy(&word, contents_.data() + o, sizeof word);
        word ^= mask;
        std::memcpy(contents_.data() + o, &word, sizeof word);
      }
      for (; o < end; ++o) contents_[o] ^= static_cast<uint8_t>(mask);
    }
    file_.Fill(contents_.data(), contents_.size());
  }
  const uint8_t* bytes() const { return contents_.data(); }
  const std::string& path() const { return file_.path(); }

 private:
  std::vector<uint8_t> start_;
  std::vector<uint8_t> contents_;
  tono::fuzz::MemoryFile file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size <= kControlBytes) return 0;
  static RepeatedFile file;
  file.Set(data + kControlBytes, size - kControlBytes,
           tono::WavSource::kWholeFileLimit + kLengthUnit * data[0]);

  // One reader for the whole run, as a job keeps its own: nothing may carry over from one file
  // to the next.
  static tono::WavSource wav;
  try {
    // Refusals are the header target's.
    if (wav.WavOpen(file.path().c_str()) != tono::WavOpenResult::kOpened) return 0;
    tono::fuzz::CheckOpenedHeader(wav);
    if (!tono::fuzz::FetchableRate(wav)) return 0;
    const tono::fuzz::StreamDecoder decoder(wav, file.bytes());
    int64_t next = 0;
    for (int s = 0; s < kSpans; ++s) {
      const uint8_t* span = data + 1 + s * kSpanBytes;
      const uint16_t where = LoadU16(span);
      const uint16_t code = LoadU16(span + 3);
      int64_t from = where == kAfterLast ? next : int64_t{wav.analysisCount} * where / kAfterLast;
      from += (span[2] - 128) * kNudgeUnit;
      if (wav.sampleRate == 11025) from -= from & 1;  // whole source frames
      const int32_t count =
          code < kLongSpans ? 1 + code % kShortSpanLimit : 1 + (code - kLongSpans) * kLongSpanUnit;
      tono::fuzz::CheckSpan(wav, decoder, static_cast<int32_t>(from), count);
      next = from + count;
    }
  } catch (const tono::JobAbort& abort) {
    // The file does not change while it is read: no read error may be reported.
    tono::fuzz::Violated(abort.text.c_str());
  }
  return 0;
}
