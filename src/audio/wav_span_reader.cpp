#include "audio/wav_span_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "audio/sample_conversion.h"
#include "audio/wav_read_failure.h"

namespace tono {
namespace {

using sample_conversion::ClearOutside;
using sample_conversion::ConvertFrames;
using sample_conversion::FramesCovered;
using sample_conversion::SamplesFitting;
using sample_conversion::SourceFrame;

// Reads `n` bytes at file offset `at` without moving the file position. Interrupted and short
// reads go on where they stopped; an error, or the end of a file that should hold the bytes,
// ends the job.
void ReadAt(int fd, uint8_t* into, int64_t n, int64_t at, const std::string& path) {
  while (n > 0) {
    const ssize_t got = pread(fd, into, static_cast<std::size_t>(n), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) WavReadFailure(path);
    into += got;
    at += got;
    n -= got;
  }
}

}  // namespace

WavSpanReader::WavSpanReader(const WavSource& source) : source_(source) {
  if (source.wholeInMemory != 0) return;
  // fileno() only reads the stream's descriptor; the stream itself is never used here.
  fd_ = source.file != nullptr ? fileno(source.file) : -1;
  window_ = std::make_unique<ByteBuffer>(kWindowBytes);
}

void WavSpanReader::Fetch(int32_t start, int32_t count, int16_t* out) {
  if (count <= 0) return;
  const WavSource& s = source_;
  const auto [lead, first, fetched] = ClearOutside(start, count, s.analysisCount, out);
  if (fetched == 0) return;

  if (s.wholeInMemory != 0) {
    const uint8_t* frames = s.readBuffer->data + SourceFrame(s.sampleRate, first) * s.bytesPerFrame;
    ConvertFrames(frames, s.bytesPerSample, s.channels, s.sampleRate, static_cast<int32_t>(fetched),
                  out + lead);
    return;
  }
  // The window is placed at the span, so a piece may fill all of it; at 11025 Hz every piece is
  // even, so the next one still begins on a whole frame.
  const int64_t piece = SamplesFitting(s.sampleRate, kWindowBytes / s.bytesPerFrame);
  for (int64_t done = 0; done < fetched; done += piece) {
    const int64_t n = std::min(piece, fetched - done);
    const int64_t frame = SourceFrame(s.sampleRate, first + done);
    // Frames past the data are never converted, so the window need not hold them.
    const int64_t end = std::min(frame + FramesCovered(s.sampleRate, n), int64_t{s.frameCount});
    if (frame < windowStart_ || end > windowStart_ + windowHeld_) Load(frame);
    const uint8_t* frames = window_->data + (frame - windowStart_) * s.bytesPerFrame;
    ConvertFrames(frames, s.bytesPerSample, s.channels, s.sampleRate, static_cast<int32_t>(n),
                  out + lead + done);
  }
}

void WavSpanReader::Load(int64_t firstFrame) {
  const WavSource& s = source_;
  const int64_t at = s.dataOffset + firstFrame * s.bytesPerFrame;
  // As much as the file held at open, so that a file that has shrunk since fails here as it does
  // for the source's own window.
  const int64_t n = std::clamp<int64_t>(s.fileBytes - at, 0, kWindowBytes);
  windowHeld_ = 0;
  ReadAt(fd_, window_->data, n, at, s.name);
  windowStart_ = firstFrame;
  windowHeld_ = n / s.bytesPerFrame;
}

}  // namespace tono
