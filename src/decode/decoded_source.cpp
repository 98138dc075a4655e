#include "decode/decoded_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/job_abort.h"
#include "base/job_settings.h"
#include "decode/analysis_stream.h"

namespace tono {
namespace {

// Floats read from the file per block: a few milliseconds of sound, in the cache while mixed.
constexpr int64_t kBlockSamples = 16384;

std::string Seconds(int64_t frames, int32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / rate);
  return text;
}

// The pass: the file decoded in order into `kept_`, the samples [keptFrom_, keptFrom_ +
// kept_.size()) of the stream. Everything below the lock is the pass's, the file included.
class DecodedPass : public TickPass {
 public:
  DecodedPass(DecodedSource& source, int32_t samplesPerTick, int32_t spreadTicks);
  std::unique_ptr<TickReader> NewReader() override;

  // Writes samples [from, from + n) of the stream to `out`, decoding as far as they reach.
  void Copy(int64_t from, int32_t n, int16_t* out);

 private:
  // Back to the first frame, with a new stream.
  void Restart();
  // Decodes the next block. Samples from `needed` on stay kept.
  void DecodeBlock(int64_t needed);
  void Stop(std::string reason) { failure_ = std::move(reason); }

  DecodedSource& source_;
  SoundFile& file_;
  int32_t samplesPerTick_;
  int64_t keep_;  // samples kept behind the newest: the spread
  int64_t blockFrames_;

  std::mutex mutex_;
  std::unique_ptr<AnalysisStream> stream_;
  std::vector<float> block_;
  std::vector<int16_t> kept_;
  int64_t keptFrom_ = 0;
  bool finished_ = false;  // the stream has its last sample
  std::string failure_;    // why decoding stopped before the end
};

class DecodedReader : public TickReader {
 public:
  DecodedReader(DecodedPass& pass, int32_t samplesPerTick)
      : TickReader(samplesPerTick), pass_(pass) {}
  void Fetch(int32_t first, int32_t count, int16_t* out, std::ptrdiff_t stride,
             int32_t& fetched) override {
    fetched = 0;
    const int32_t spt = samplesPerTick();
    for (int32_t t = first; t < first + count; ++t) {
      pass_.Copy(int64_t{t} * spt, spt, out + (t - first) * stride);
      ++fetched;
    }
  }

 private:
  DecodedPass& pass_;
};

DecodedPass::DecodedPass(DecodedSource& source, int32_t samplesPerTick, int32_t spreadTicks)
    : source_(source),
      file_(source.file()),
      samplesPerTick_(samplesPerTick),
      keep_(int64_t{std::max(spreadTicks, 1)} * samplesPerTick),
      blockFrames_(std::max<int64_t>(kBlockSamples / file_.channels(), 1)) {
  block_.resize(static_cast<std::size_t>(blockFrames_ * file_.channels()));
  Restart();
}

std::unique_ptr<TickReader> DecodedPass::NewReader() {
  return std::make_unique<DecodedReader>(*this, samplesPerTick_);
}

void DecodedPass::Restart() {
  std::string problem;
  if (!file_.fresh() && !file_.Rewind(problem)) {
    Stop(problem);
    return;
  }
  stream_ = std::make_unique<AnalysisStream>(file_.sampleRate(), file_.channels());
  kept_.clear();
  keptFrom_ = 0;
  finished_ = false;
  failure_.clear();
}

void DecodedPass::Copy(int64_t from, int32_t n, int16_t* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (from < keptFrom_) Restart();
  // The stream ends with exactly the source's AnalysisSamples(): a tick inside it is reached.
  while (keptFrom_ + static_cast<int64_t>(kept_.size()) < from + n) {
    if (!failure_.empty()) source_.Fail(failure_);
    DecodeBlock(from);
  }
  std::memcpy(out, kept_.data() + (from - keptFrom_), static_cast<std::size_t>(n) * sizeof *out);
}

void DecodedPass::DecodeBlock(int64_t needed) {
  // Samples no reader asks for any more go once they are a quarter beyond the spread, so
  // that the kept ones move seldom.
  const auto size = static_cast<int64_t>(kept_.size());
  if (size > keep_ + keep_ / 4) {
    const int64_t drop = std::min(size - keep_, needed - keptFrom_);
    if (drop > 0) {
      kept_.erase(kept_.begin(), kept_.begin() + drop);
      keptFrom_ += drop;
    }
  }
  try {
    const int64_t want = std::min(blockFrames_, file_.frames() - file_.position());
    if (want == 0) {
      stream_->Finish(kept_);
      finished_ = true;
      return;
    }
    const int64_t got = file_.Read(block_.data(), want);
    stream_->PushInterleaved(block_.data(), got, kept_);
    const std::string problem = file_.Problem();
    if (!problem.empty()) {
      Stop(problem);
    } else if (got < want) {
      Stop("the sound ends at " + Seconds(file_.position(), file_.sampleRate()) +
           ", before its stated length of " + Seconds(file_.frames(), file_.sampleRate()));
    }
  } catch (const std::runtime_error& error) {
    Stop(error.what());
  }
}

}  // namespace

DecodedSource::DecodedSource(const char* path) : name_(path) {
  std::string problem;
  if (!file_.Open(path, problem)) Fail(problem);
  const int32_t rate = file_.sampleRate();
  if (!AnalysisStream::RateTaken(rate)) {
    Fail("a sample rate of " + std::to_string(rate) + " Hz (" +
         std::to_string(AnalysisStream::kMinRate) + " to " +
         std::to_string(AnalysisStream::kMaxRate) + " Hz are read)");
  }
  if (file_.frames() < 0) Fail("its length is not stated");
  const int64_t samples = AnalysisStream::AnalysisLength(file_.frames(), rate);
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

void DecodedSource::PrintInfo(std::FILE* out) const {
  PrintInfoLine(out, name_, file_.frames(), file_.sampleRate(), file_.channels(), file_.bits());
}

void DecodedSource::Fail(const std::string& reason) const {
  JobFail("Can't read sound file " + name_ + ": " + reason + ".");
}

std::unique_ptr<AnalysisSource> OpenDecodedSource(const char* path) {
  return std::make_unique<DecodedSource>(path);
}

}  // namespace tono
