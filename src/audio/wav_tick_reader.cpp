// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav_tick_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "audio/sample_conversion.h"
#include "audio/wav_read_failure.h"

namespace tono {
namespace {

using sample_conversion::ConvertFrames;
using sample_conversion::FramesCovered;
using sample_conversion::SamplesFitting;
using sample_conversion::SourceFrame;

// About this many bytes of the file per read: few calls, and the bytes stay in the cache until
// they are converted.
constexpr int64_t kReadBytes = 256 * 1024;

// Reads up to `n` bytes at file offset `at` without moving the file position and returns how
// many the file had. Interrupted and short reads go on where they stopped; an error ends the job.
int64_t ReadUpTo(int fd, uint8_t* into, int64_t n, int64_t at, const std::string& path) {
  int64_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, into + done, static_cast<std::size_t>(n - done),
                              static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) WavReadFailure(path);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Ends the job unless the file still reaches `fileEnd`: the read of a moved window would come
// up short.
void ExpectLength(int fd, int64_t fileEnd, const std::string& path) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size < fileEnd) WavReadFailure(path);
}

}  // namespace

std::unique_ptr<TickPass> WavSource::BeginPass(int32_t samplesPerTick, int32_t ticks,
                                               int32_t /*spreadTicks*/) {
  // Any tick is read straight from the file's bytes: the order of the readers does not matter.
  return std::make_unique<WavTickPass>(*this, samplesPerTick, ticks);
}

WavWindowMoves::WavWindowMoves(const WavSource& s, int32_t samplesPerTick, int32_t ticks) {
  if (s.wholeInMemory) return;
  // WavFetch()'s window rule, tick after tick: a span is converted in pieces that a moved window
  // holds, and a piece outside the window moves it to open kWindowLead bytes before the piece.
  const int64_t lead = WavSource::kWindowLead / s.bytesPerFrame;
  const int64_t piece = SamplesFitting(s.sampleRate, s.windowFrames - lead);
  int64_t windowStart = s.windowStart;
  for (int32_t t = 0; t < ticks; ++t) {
    const int64_t first = int64_t{t} * samplesPerTick;
    for (int64_t done = 0; done < samplesPerTick; done += piece) {
      const int64_t n = std::min<int64_t>(piece, samplesPerTick - done);
      const int64_t frame = SourceFrame(s.sampleRate, first + done);
      const int64_t last = frame + FramesCovered(s.sampleRate, n) - 1;
      if (frame >= windowStart && last < windowStart + s.windowFrames) continue;
      windowStart = std::max<int64_t>(frame - lead, 0);
      const int64_t at = s.dataOffset + windowStart * s.bytesPerFrame;
      const int64_t bytes = std::clamp<int64_t>(s.fileBytes - at, 0, WavSource::kWholeFileLimit);
      if (moves_.empty() || moves_.back().tick != t) {
        moves_.push_back({t, at + bytes});
      } else {
        moves_.back().fileEnd = std::max(moves_.back().fileEnd, at + bytes);
      }
    }
  }
}

WavTickReader::WavTickReader(const WavSource& source, const WavWindowMoves& moves,
                             int32_t samplesPerTick)
    : TickReader(samplesPerTick), source_(source), moves_(moves) {
  tickFrames_ = FramesCovered(source.sampleRate, samplesPerTick);
  if (source.wholeInMemory) return;
  // fileno() only reads the stream's descriptor; the stream itself is never used here.
  fd_ = source.file != nullptr ? fileno(source.file) : -1;
  const int64_t tickBytes = tickFrames_ * source.bytesPerFrame;
  ticksPerRead_ = static_cast<int32_t>(std::max<int64_t>(kReadBytes / tickBytes, 1));
  // A run of ticks starts no more than tickFrames_ frames after the previous tick's start.
  bytes_.reset(new uint8_t[static_cast<std::size_t>((ticksPerRead_ + 1) * tickBytes)]);
}

void WavTickReader::Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
                          int32_t& fetched) {
  fetched = 0;
  const WavSource& s = source_;
  const int32_t spt = samplesPerTick();
  const auto frameOf = [&](int32_t t) { return SourceFrame(s.sampleRate, int64_t{t} * spt); };
  const auto convert = [&](const uint8_t* frames, int32_t t) {
    ConvertFrames(frames, s.bytesPerSample, s.channels, s.sampleRate, spt,
                  out + (t - first) * stride);
    ++fetched;
  };
  const int32_t end = first + count;
  const std::vector<WavWindowMoves::Move>& moves = moves_.moves();
  // Until the pass in order first moves the window, it takes the ticks from the data that the
  // source holds (all of it, for a source held whole), read when the file was opened; so do the
  // readers.
  const int32_t firstMove = moves.empty() ? end : moves.front().tick;
  int32_t t = first;
  for (; t < std::min(end, firstMove); ++t) {
    convert(s.readBuffer->bytes() + (frameOf(t) - s.windowStart) * s.bytesPerFrame, t);
  }

  auto move = std::lower_bound(moves.begin(), moves.end(), t,
                               [](const WavWindowMoves::Move& m, int32_t u) { return m.tick < u; });
  while (t < end) {
    const int32_t runEnd = std::min(end, t + ticksPerRead_);
    const int64_t from = frameOf(t);
    // Frames past the data are never converted, so they need not be read.
    const int64_t to = std::min(frameOf(runEnd - 1) + tickFrames_, int64_t{s.frameCount});
    int64_t held = -1;  // frames read from `from` on; -1 before the read
    for (; t < runEnd; ++t) {
      if (move != moves.end() && move->tick == t) {
        ExpectLength(fd_, move->fileEnd, s.name);
        ++move;
      }
      if (held < 0) {
        const int64_t got = ReadUpTo(fd_, bytes_.get(), (to - from) * s.bytesPerFrame,
                                     s.dataOffset + from * s.bytesPerFrame, s.name);
        held = got / s.bytesPerFrame;
      }
      // The file ended inside this tick's frames: it shrank while being read.
      if (std::min(frameOf(t) + tickFrames_, to) > from + held) WavReadFailure(s.name);
      convert(bytes_.get() + (frameOf(t) - from) * s.bytesPerFrame, t);
    }
  }
}

}  // namespace tono
