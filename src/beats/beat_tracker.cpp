// SPDX-License-Identifier: GPL-3.0-or-later
#include "beats/beat_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace tono::beats {
namespace {

using Signal = std::vector<double>;

// The envelope less its moving mean, negative parts cut, scaled to a unit standard deviation.
Signal Normalized(const std::vector<float>& strengths, int32_t meanFrames) {
  const std::size_t n = strengths.size();
  // Running sums give each frame's mean by one subtraction, whatever the span. With meanFrames 100
  // the span is the frame and 50 on either side, cut at the ends of the recording.
  Signal sums(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + strengths[i];
  Signal out(n);
  const std::size_t half = static_cast<std::size_t>(meanFrames / 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = i > half ? i - half : 0;
    const std::size_t to = std::min(n, i + half + 1);
    out[i] = std::max(0.0, strengths[i] - (sums[to] - sums[from]) / static_cast<double>(to - from));
  }
  double power = 0.0;
  for (double v : out) power += v * v;
  const double deviation = n > 0 ? std::sqrt(power / static_cast<double>(n)) : 0.0;
  if (deviation > 0) {
    for (double& v : out) v /= deviation;
  }
  return out;
}

// Autocorrelation of frames [from, to) at lags 0..maxLag, each over the frames that overlap.
Signal Autocorrelation(const Signal& e, std::size_t from, std::size_t to, std::size_t maxLag) {
  Signal r(maxLag + 1, 0.0);
  for (std::size_t lag = 0; lag <= maxLag && from + lag < to; ++lag) {
    double sum = 0.0;
    for (std::size_t i = from; i + lag < to; ++i) sum += e[i] * e[i + lag];
    // Dividing by the overlap keeps long lags comparable with short ones, which have more products
    // to add. Lags with no overlap stay 0.
    r[lag] = sum / static_cast<double>(to - from - lag);
  }
  return r;
}

double Prior(double lag, double preferredLag, double octaves) {
  // The distance is counted in octaves, so half and double the preferred lag weigh the same: with
  // 0.6 octaves, lags 25 and 100 around 50 both get about 0.25.
  const double x = std::log2(lag / preferredLag) / octaves;
  return std::exp(-0.5 * x * x);
}

// The lag of `r` in [lo, hi] with the largest prior-weighted value, refined to a fraction of a
// frame by a parabola through its neighbours.
double BestLag(const Signal& r, std::size_t lo, std::size_t hi, double preferredLag,
               double octaves) {
  std::size_t best = lo;
  double bestScore = -1.0;
  for (std::size_t lag = lo; lag <= hi && lag + 1 < r.size(); ++lag) {
    const double score = r[lag] * Prior(static_cast<double>(lag), preferredLag, octaves);
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  // The prior picks the lag, but the parabola runs through the unweighted values. Values 2, 4, 3
  // around lag 50 give a bend of -3 and a shift of 0.17, so 50.17. The pick need not be a peak of
  // `r` itself, hence the clamp to half a frame.
  if (best == 0 || best + 1 >= r.size()) return static_cast<double>(best);
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double bend = a - 2 * b + c;
  const double shift = bend < 0 ? 0.5 * (a - c) / bend : 0.0;
  return static_cast<double>(best) + std::clamp(shift, -0.5, 0.5);
}

double LargestNear(const Signal& r, double lag) {
  const std::size_t at = static_cast<std::size_t>(std::llround(lag));
  double best = 0.0;
  // A fraction of a beat seldom falls on a whole lag, so the neighbours on both sides count too.
  for (std::size_t i = at > 0 ? at - 1 : 0; i <= at + 1 && i < r.size(); ++i) {
    best = std::max(best, r[i]);
  }
  return best;
}

}  // namespace

TrackedBeats TrackBeats(const std::vector<float>& strengths, double frameSeconds,
                        const BeatTuning& tuning) {
  TrackedBeats result;
  const Signal e = Normalized(
      strengths, std::max<int32_t>(1, static_cast<int32_t>(tuning.meanSeconds / frameSeconds)));
  const std::size_t n = e.size();
  const double framesPerMinute = 60.0 / frameSeconds;
  const std::size_t shortest =
      static_cast<std::size_t>(std::floor(framesPerMinute / tuning.fastestBpm));
  const std::size_t longest = static_cast<std::size_t>(std::ceil(framesPerMinute / tuning.slowestBpm));
  // With frames of 10 ms and the default tuning the lags run from 25 to 150 frames, so anything
  // under 300 frames (3 s) gives no beats and a tempo of 0.
  if (n < 2 * longest || shortest < 2) return result;
  const double preferred = framesPerMinute / tuning.preferredBpm;

  // The beat of the whole piece, then the fastest pulse that is nearly as strong.
  const Signal whole = Autocorrelation(e, 0, n, 3 * longest);
  double beat = BestLag(whole, shortest, longest, preferred, tuning.priorOctaves);
  // Thirds go before halves, so the fastest pulse that qualifies wins. Clicks at 180 bpm in 10 ms
  // frames may first give a beat of about 66.7 frames: a third, 22.2, is below the shortest lag of
  // 25 and is passed over; a half, 33.3, is compared and taken.
  for (const int fraction : {3, 2}) {
    const double faster = beat / fraction;
    if (faster < static_cast<double>(shortest)) continue;
    if (LargestNear(whole, faster) >= tuning.fasterPulseShare * LargestNear(whole, beat)) {
      beat = BestLag(whole, static_cast<std::size_t>(faster) - 1,
                     static_cast<std::size_t>(faster) + 2, faster, tuning.priorOctaves);
      break;
    }
  }
  // Lag 0 holds the envelope's power: 0 means that nothing rose above the moving mean, and there
  // are no beats to find.
  if (whole[0] <= 0.0) return result;
  result.bpm = framesPerMinute / beat;

  // The local beat length: each window's best lag near the piece's, smoothed by a median of 3.
  const std::size_t window = static_cast<std::size_t>(tuning.windowSeconds / frameSeconds);
  const std::size_t hop = std::max<std::size_t>(1, static_cast<std::size_t>(tuning.hopSeconds / frameSeconds));
  const std::size_t lo = static_cast<std::size_t>(std::max(2.0, beat / tuning.localRange));
  const std::size_t hi = static_cast<std::size_t>(std::ceil(beat * tuning.localRange));
  Signal centres, lags;
  for (std::size_t start = 0;; start += hop) {
    const std::size_t end = std::min(n, start + window);
    // One lag beyond `hi` is computed because BestLag needs a right-hand neighbour for each lag it
    // considers.
    const Signal r = Autocorrelation(e, start, end, hi + 1);
    // A window without onsets, or a last one too short to hold the longest lag twice, says little
    // about the tempo and takes the beat of the whole piece.
    const bool quiet = r[0] <= 0.0 || end - start < 2 * hi;
    centres.push_back(0.5 * static_cast<double>(start + end));
    lags.push_back(quiet ? beat : BestLag(r, lo, hi, beat, tuning.priorOctaves));
    if (end == n) break;
  }
  Signal smooth = lags;
  for (std::size_t i = 1; i + 1 < lags.size(); ++i) {
    // A single window that jumps is overruled by its neighbours: 50, 69, 51 becomes 51. The first
    // and last windows keep their own lag.
    double three[] = {lags[i - 1], lags[i], lags[i + 1]};
    std::sort(three, three + 3);
    smooth[i] = three[1];
  }
  Signal period(n);
  for (std::size_t t = 0, w = 0; t < n; ++t) {
    while (w + 1 < centres.size() && centres[w + 1] <= static_cast<double>(t)) ++w;
    if (w + 1 < centres.size() && static_cast<double>(t) > centres[w]) {
      // Between two window centres the beat length moves linearly: 50 at frame 400 and 54 at frame
      // 500 give 51 at frame 425. Before the first centre and after the last it is held.
      const double f = (static_cast<double>(t) - centres[w]) / (centres[w + 1] - centres[w]);
      period[t] = smooth[w] + f * (smooth[w + 1] - smooth[w]);
    } else {
      period[t] = smooth[w];
    }
  }

  // Dynamic programming: the best chain of beats ending at each frame.
  Signal score(n, 0.0);
  std::vector<std::ptrdiff_t> previous(n, -1);
  for (std::size_t t = 0; t < n; ++t) {
    const double p = period[t];
    // The beat before may lie from two beat lengths back to half a length back: for a length of
    // 50, frames t - 100 to t - 25. These are earlier frames, so their scores are already final.
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(std::llround(2 * p));
    const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(std::llround(p / 2));
    double best = 0.0;
    std::ptrdiff_t bestAt = -1;
    for (std::ptrdiff_t s = std::max<std::ptrdiff_t>(0, from); s <= to; ++s) {
      // The logarithm makes half and double the length cost the same. At tightness 100, an
      // interval of 55 against a length of 50 costs about 0.9, and one of 100 about 48.
      const double off = std::log(static_cast<double>(static_cast<std::ptrdiff_t>(t) - s) / p);
      const double candidate = score[s] - tuning.tightness * off * off;
      // The first candidate is taken even when its score is negative, so a chain starts only at a
      // frame with no frame in reach before it, and every chain runs back to the opening of the
      // recording.
      if (bestAt < 0 || candidate > best) {
        best = candidate;
        bestAt = s;
      }
    }
    score[t] = e[t] + (bestAt >= 0 ? best : 0.0);
    previous[t] = bestAt;
  }
  // The chain ends at the best frame of the last beat length.
  const std::size_t last = static_cast<std::size_t>(std::llround(period[n - 1]));
  std::size_t end = n - 1;
  // Scores grow along a chain, so the end is sought only within the last beat length; the beats
  // then reach the end of the recording.
  for (std::size_t t = n > last ? n - last : 0; t < n; ++t) {
    if (score[t] > score[end]) end = t;
  }
  // The links lead from the last beat to the first, where -1 ends the walk; the list is turned
  // round afterwards.
  for (std::ptrdiff_t t = static_cast<std::ptrdiff_t>(end); t >= 0; t = previous[t]) {
    result.seconds.push_back(static_cast<double>(t) * frameSeconds);
  }
  std::reverse(result.seconds.begin(), result.seconds.end());
  return result;
}

}  // namespace tono::beats
