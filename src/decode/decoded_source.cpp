// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/decoded_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/job_abort.h"
#include "base/job_settings.h"
#include "audio/wav_source.h"
#include "decode/analysis_stream.h"
#include "decode/wav_header_cut.h"

namespace tono {
namespace {

// Floats read from the file per block: a sixth of a second of 48 kHz stereo, in the cache while
// it is mixed.
constexpr int64_t kBlockSamples = 16384;
// The most analysis samples that a pass decodes beyond the furthest asked for: 12 s of sound.
constexpr int64_t kMostAhead = int64_t{1} << 18;

std::string Seconds(int64_t frames, int32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / rate);
  return text;
}

// How far short of `stated` frames a sound ended after `read`: frames and time, in ms below a
// second, so that one frame short does not read as "2.00 s before 2.00 s".
std::string Shortfall(int64_t read, int64_t stated, int32_t rate) {
  const int64_t missing = stated - read;
  char time[32];
  if (missing < rate) {
    std::snprintf(time, sizeof time, "%.2f ms", 1000.0 * static_cast<double>(missing) / rate);
  } else {
    std::snprintf(time, sizeof time, "%.2f s", static_cast<double>(missing) / rate);
  }
  return "the sound ends " + std::to_string(missing) + (missing == 1 ? " frame (" : " frames (") +
         time + ") before its stated length of " + std::to_string(stated) + " frames (" +
         Seconds(stated, rate) + ")";
}

// The pass: a thread of its own decodes the file in order into `kept_`, the samples
// [keptFrom_, end()) of the stream, running ahead of what the readers have asked for; the
// readers copy their ticks from there, or wait for them.
class DecodedPass : public TickPass {
 public:
  DecodedPass(DecodedSource& source, int32_t samplesPerTick, int32_t spreadTicks);
  ~DecodedPass() override;
  std::unique_ptr<TickReader> NewReader() override;

  // TickReader::Fetch() for every reader of the pass.
  void Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride, int32_t& fetched);

 private:
  int64_t end() const { return keptFrom_ + static_cast<int64_t>(kept_.size()); }
  // The decoding thread.
  void Decode();
  // With the lock held, on the decoding thread: back to the first frame, a new stream.
  void Restart();
  // Without the lock, on the decoding thread: the next block's samples into made_; the reason
  // when the file cannot be read that far.
  std::string DecodeBlock();
  // With the lock held: made_ added to the samples kept; those that no reader can need any more
  // go, and none that a waiting reader needs.
  void Keep();
  // With the lock held: every waiting reader looks again; those still short of samples say
  // again how far they need.
  void WakeReaders() {
    awaited_ = std::numeric_limits<int64_t>::max();
    decoded_.notify_all();
  }

  DecodedSource& source_;
  SoundDecoder& file_;
  int64_t frames_;  // the source's
  int32_t samplesPerTick_;
  int64_t ahead_;  // samples decoded beyond the furthest asked for
  int64_t keep_;   // samples kept behind the newest: the spread, the run ahead and a block's
  int64_t blockFrames_;

  std::mutex mutex_;
  std::condition_variable work_;     // the decoding thread waits here
  std::condition_variable decoded_;  // the readers wait here
  std::vector<int16_t> kept_;
  int64_t keptFrom_ = 0;
  int64_t wanted_ = 0;      // the furthest sample asked for, plus one
  // The nearest end of the samples that waiting readers need: the decoding thread wakes them
  // when it has got that far, not at every block.
  int64_t awaited_ = std::numeric_limits<int64_t>::max();
  bool restart_ = false;    // a reader asked for samples already let go
  bool finished_ = false;   // the stream has its last sample
  bool stopping_ = false;   // the pass ends
  std::string failure_;     // why decoding stopped before the end
  std::exception_ptr thrown_;  // what the decoding thread could not handle
  // Where the runs of the waiting readers start. A block may bring more samples than are kept
  // behind the newest (the resampler's last ones come at once): a run that waits for them keeps
  // its start, or it would start again from the beginning for ever.
  std::multiset<int64_t> waitingFrom_;

  // The decoding thread's own.
  std::unique_ptr<AnalysisStream> stream_;
  std::vector<float> block_;
  std::vector<int16_t> made_;
  bool madeLast_ = false;  // made_ ends the stream
  std::thread decoder_;    // started last
};

class DecodedReader : public TickReader {
 public:
  DecodedReader(DecodedPass& pass, int32_t samplesPerTick)
      : TickReader(samplesPerTick), pass_(pass) {}
  void Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
             int32_t& fetched) override {
    pass_.Fetch(first, count, out, stride, fetched);
  }

 private:
  DecodedPass& pass_;
};

DecodedPass::DecodedPass(DecodedSource& source, int32_t samplesPerTick, int32_t spreadTicks)
    : source_(source),
      file_(source.file()),
      frames_(source.frames()),
      samplesPerTick_(samplesPerTick),
      blockFrames_(std::max<int64_t>(kBlockSamples / file_.channels(), 1)) {
  const int64_t spread = int64_t{std::max(spreadTicks, 1)} * samplesPerTick;
  ahead_ = std::min(spread, kMostAhead);
  const int64_t blockSamples = AnalysisStream::AnalysisLength(blockFrames_, file_.sampleRate());
  keep_ = spread + ahead_ + samplesPerTick + 2 * (blockSamples + 1);
  block_.resize(static_cast<std::size_t>(blockFrames_ * file_.channels()));
  Restart();
  decoder_ = std::thread([this] { Decode(); });
}

DecodedPass::~DecodedPass() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  decoder_.join();
}

std::unique_ptr<TickReader> DecodedPass::NewReader() {
  return std::make_unique<DecodedReader>(*this, samplesPerTick_);
}

void DecodedPass::Restart() {
  kept_.clear();
  keptFrom_ = 0;
  finished_ = false;
  failure_.clear();
  madeLast_ = false;
  std::string problem;
  if (!file_.fresh() && !file_.Rewind(problem)) {
    failure_ = problem;
    return;
  }
  stream_ = std::make_unique<AnalysisStream>(file_.sampleRate(), file_.channels());
}

void DecodedPass::Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
                        int32_t& fetched) {
  fetched = 0;
  const int64_t spt = samplesPerTick_;
  const int64_t runEnd = (int64_t{first} + count) * spt;
  std::unique_lock<std::mutex> lock(mutex_);
  while (fetched < count) {
    const int64_t from = (first + fetched) * spt;
    if (from < keptFrom_ && !restart_) {
      // Let go already (readers out of the usual order): decoded again from the start, as far
      // as this reader asks.
      restart_ = true;
      wanted_ = 0;
    }
    // The whole run at once, or as far as the stream goes when it has failed.
    if (!restart_ && (end() >= runEnd || finished_ || !failure_.empty() || thrown_)) {
      for (; fetched < count && (first + fetched + 1) * spt <= end(); ++fetched) {
        std::memcpy(out + fetched * stride, kept_.data() + ((first + fetched) * spt - keptFrom_),
                    static_cast<std::size_t>(spt) * sizeof *out);
      }
      if (fetched == count) break;
      if (thrown_) std::rethrow_exception(thrown_);
      if (!failure_.empty()) source_.Fail(failure_);
      // The stream ends with exactly the source's AnalysisSamples(): a tick inside it is
      // reached.
      if (finished_) throw std::out_of_range("a tick past the end of the analysis stream");
    }
    wanted_ = std::max(wanted_, runEnd);
    awaited_ = std::min(awaited_, runEnd);
    const auto waiting = waitingFrom_.insert(from);
    work_.notify_one();
    decoded_.wait(lock);
    waitingFrom_.erase(waiting);
  }
}

void DecodedPass::Decode() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] {
      return stopping_ || restart_ ||
             (failure_.empty() && !thrown_ && !finished_ && end() < wanted_ + ahead_);
    });
    if (stopping_) return;
    if (restart_) {
      Restart();
      restart_ = false;
      WakeReaders();
      continue;
    }
    lock.unlock();
    std::string problem;
    std::exception_ptr thrown;
    try {
      problem = DecodeBlock();
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    if (!restart_) {  // a block of the stream that a restart replaces is of no use
      Keep();
      failure_ = problem;
      thrown_ = thrown;
    }
    if (end() >= awaited_ || finished_ || !failure_.empty() || thrown_) WakeReaders();
  }
}

std::string DecodedPass::DecodeBlock() {
  made_.clear();
  try {
    const int64_t want = std::min(blockFrames_, frames_ - file_.position());
    if (want == 0) {
      stream_->Finish(made_);
      madeLast_ = true;
      return "";
    }
    const int64_t got = file_.Read(block_.data(), want);
    stream_->PushInterleaved(block_.data(), got, made_);
    if (std::string problem = file_.Problem(); !problem.empty()) return problem;
    if (got < want) return Shortfall(file_.position(), frames_, file_.sampleRate());
    return "";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

void DecodedPass::Keep() {
  finished_ = madeLast_;
  kept_.insert(kept_.end(), made_.begin(), made_.end());
  // Samples go once they are a quarter beyond what is kept, so that the kept ones move seldom.
  const auto size = static_cast<int64_t>(kept_.size());
  if (size > keep_ + keep_ / 4) {
    int64_t gone = size - keep_;
    if (!waitingFrom_.empty()) {
      gone = std::min(gone, std::max<int64_t>(*waitingFrom_.begin() - keptFrom_, 0));
    }
    kept_.erase(kept_.begin(), kept_.begin() + gone);
    keptFrom_ += gone;
  }
}

}  // namespace

DecodedSource::DecodedSource(const char* path, SoundDecoderOpener open) : name_(path) {
  std::string problem;
  file_ = open(path, problem);
  if (file_ == nullptr) Fail(problem);
  const int32_t rate = file_->sampleRate();
  if (!AnalysisStream::RateTaken(rate)) {
    Fail("a sample rate of " + std::to_string(rate) + " Hz (" +
         std::to_string(AnalysisStream::kMinRate) + " to " +
         std::to_string(AnalysisStream::kMaxRate) + " Hz are read)");
  }
  frames_ = file_->frames();
  if (file_->lengthEstimated() || frames_ < 0) {
    frames_ = CountFrames();
    if (frames_ == 0) Fail("its sound stream holds no frames");
  } else if (frames_ == 0 && WavHeaderCut(path)) {
    JobFail(kWavNotRead);
  }
  const int64_t samples = AnalysisStream::AnalysisLength(frames_, rate);
  constexpr int64_t kMaxSamples = std::numeric_limits<int32_t>::max();
  if (samples > kMaxSamples) {
    Fail("it lasts longer than the " + std::to_string(kMaxSamples / kAnalysisRate / 3600) +
         " hours that can be converted");
  }
  analysisSamples_ = static_cast<int32_t>(samples);
}

std::unique_ptr<TickPass> DecodedSource::BeginPass(int32_t samplesPerTick, int32_t /*ticks*/,
                                                   int32_t spreadTicks) {
  return std::make_unique<DecodedPass>(*this, samplesPerTick, spreadTicks);
}

std::string DecodedSource::InformationLine() const {
  return tono::InformationLine(name_, frames_, file_->sampleRate(), file_->channels(),
                               file_->bits());
}

int64_t DecodedSource::CountFrames() {
  std::vector<float> block(static_cast<std::size_t>(
      std::max<int64_t>(kBlockSamples / file_->channels(), 1) * file_->channels()));
  const int64_t blockFrames = static_cast<int64_t>(block.size()) / file_->channels();
  for (;;) {
    const int64_t got = file_->Read(block.data(), blockFrames);
    if (std::string problem = file_->Problem(); !problem.empty()) Fail(problem);
    if (got < blockFrames) break;
  }
  const int64_t frames = file_->position();
  std::string problem;
  if (!file_->Rewind(problem)) Fail(problem);
  return frames;
}

void DecodedSource::Fail(const std::string& reason) const {
  JobFail("Can't read sound file " + name_ + ": " + reason + ".");
}

std::unique_ptr<AnalysisSource> OpenDecodedSource(const char* path) {
  return std::make_unique<DecodedSource>(path);
}

}  // namespace tono
