// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/job_abort.h"
#include "decode/analysis_stream.h"
#include "decode/decoded_source.h"
#include "fuzz_support.h"

namespace {

using tono::fuzz::MemoryFile;
using tono::fuzz::Require;

constexpr std::size_t kControlBytes = 1;
// Files may state hours of sound in a few bytes; half a second of it shows the same paths: some
// blocks of every format, and every tick length several times.
constexpr int64_t kMaxSamples = 22050 / 2;
// The backwards reading takes the ticks in this many runs: each run decodes again from the
// start, so more would only repeat the decoding.
constexpr int32_t kRuns = 3;

// The stream as the decoder's frames give it, up to the source's length, read plainly; `problem`
// when reading stopped early.
std::vector<int16_t> Plain(const std::string& path, tono::SoundDecoderOpener open, int64_t frames,
                           int64_t samples, std::string& problem) {
  std::string opened;
  const std::unique_ptr<tono::SoundDecoder> file = open(path.c_str(), opened);
  Require(file != nullptr, "the file opens again");
  tono::AnalysisStream stream(file->sampleRate(), file->channels());
  std::vector<float> block(static_cast<std::size_t>(4096 * file->channels()));
  std::vector<int16_t> out;
  while (static_cast<int64_t>(out.size()) < samples && file->position() < frames) {
    const int64_t want = std::min<int64_t>(4096, frames - file->position());
    const int64_t got = file->Read(block.data(), want);
    stream.PushInterleaved(block.data(), got, out);
    if (got < want || !file->Problem().empty()) {
      problem = "stopped";
      return out;
    }
  }
  if (file->position() == frames) stream.Finish(out);
  return out;
}

struct Reading {
  std::vector<int16_t> samples;  // tick t at t * spt
  int32_t failedTick = -1;       // the first tick that failed, in the order read
  std::string failure;
};

// Reads `ticks` in `order`, in runs of `run` ticks, through one pass with `spread`.
Reading Read(tono::DecodedSource& source, int32_t spt, int32_t ticks,
             const std::vector<int32_t>& starts, int32_t run, int32_t spread) {
  Reading r;
  r.samples.assign(static_cast<std::size_t>(ticks) * spt, 0);
  const std::unique_ptr<tono::TickPass> pass = source.BeginPass(spt, ticks, spread);
  const std::unique_ptr<tono::TickReader> reader = pass->NewReader();
  for (int32_t first : starts) {
    int32_t fetched = 0;
    try {
      reader->Fetch(first, std::min(run, ticks - first),
                    r.samples.data() + static_cast<std::ptrdiff_t>(first) * spt, spt, fetched);
    } catch (const tono::JobAbort& abort) {
      r.failedTick = first + fetched;
      r.failure = abort.text;
      return r;
    }
  }
  return r;
}

}  // namespace

// libvorbis keeps the stream information that libsndfile asked it for when libsndfile gives up
// on a damaged Ogg file (libsndfile 1.2.0): a leak in the system libraries, not ours.
namespace tono::fuzz {

int CheckDecoding(const uint8_t* data, std::size_t size, tono::SoundDecoderOpener open) {
  if (size < kControlBytes) return 0;
  const int32_t spt = 154 + 23 * (data[0] % 64);
  static MemoryFile input;
  input.Fill(data + kControlBytes, size - kControlBytes);
  const std::string prefix = "Can't read sound file " + input.path() + ": ";
  const auto wellFormed = [&](const std::string& text) {
    return text.size() > prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0 &&
           text.back() == '.' && text.find('\n') == std::string::npos;
  };

  std::unique_ptr<tono::DecodedSource> source;
  try {
    source = std::make_unique<tono::DecodedSource>(input.path().c_str(), open);
  } catch (const tono::JobAbort& abort) {
    Require(wellFormed(abort.text), "a refusal is one line naming the file");
    return 0;
  }
  const int64_t samples = std::min<int64_t>(source->AnalysisSamples(), kMaxSamples);
  Require(source->AnalysisSamples() >= 0, "a length of 0 or more");
  const auto ticks = static_cast<int32_t>(samples / spt);

  std::vector<int32_t> forwards;
  for (int32_t t = 0; t < ticks; ++t) forwards.push_back(t);
  std::vector<int32_t> backwards;
  const int32_t run = std::max((ticks + kRuns - 1) / kRuns, 1);
  for (int32_t t = (ticks - 1) / run * run; t >= 0; t -= run) backwards.push_back(t);
  const Reading inOrder = Read(*source, spt, ticks, forwards, 1, 1);
  const Reading reversed = Read(*source, spt, ticks, backwards, run, 1);

  std::string problem;
  const std::vector<int16_t> plain = Plain(input.path(), open, source->frames(), samples, problem);
  if (inOrder.failedTick < 0) {
    Require(reversed.failedTick < 0, "a file read in order is read backwards too");
    // A failure just past the ticks may stop the plain reading a little short of them.
    const std::size_t common = std::min(inOrder.samples.size(), plain.size());
    Require(common == inOrder.samples.size() || !problem.empty(),
            "the plain reading reaches every tick");
    Require(std::equal(inOrder.samples.begin(), inOrder.samples.begin() + common, plain.begin()),
            "the ticks are the plain stream");
    Require(reversed.samples == inOrder.samples, "backwards gives the same ticks");
    return 0;
  }
  Require(wellFormed(inOrder.failure), "a failure is one line naming the file");
  // The plain reading stops early too, unless it had what it needed before its blocks, smaller
  // than the pass's, reached the damage (a failed read gives none of its block's frames).
  Require(!problem.empty() || static_cast<int64_t>(plain.size()) >= samples,
          "the plain reading stops early too");
  // How far the resampler has come when the file fails depends on the blocks read; the values
  // do not.
  const std::size_t good =
      std::min(static_cast<std::size_t>(inOrder.failedTick) * spt, plain.size());
  Require(std::equal(inOrder.samples.begin(), inOrder.samples.begin() + good, plain.begin()),
          "the ticks before a failure are the plain stream");
  // Backwards, reaching the last ticks means decoding through the failure.
  Require(reversed.failedTick >= 0 && reversed.failure == inOrder.failure,
          "the same failure whichever way it is met");
  return 0;
}

}  // namespace tono::fuzz
