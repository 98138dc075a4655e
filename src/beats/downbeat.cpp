// SPDX-License-Identifier: GPL-3.0-or-later
#include "beats/downbeat.h"

#include <algorithm>
#include <cmath>

#include "base/job_settings.h"

namespace tono::beats {
namespace {

// Lets the notes vote on where the bars begin. Each note goes to its nearest beat, found by binary
// search, so the beats must be in increasing order; notes too far from it are dropped. The vote
// counts for the beat's place in the bar, and the place with the largest sum wins.
constexpr double kNearBeatSeconds = 0.07;
constexpr double kLongestWeightSeconds = 2.0;
constexpr int32_t kMiddleCKey = 60;
constexpr double kBassWeight = 2.0;

}  // namespace

int32_t FindDownbeat(const std::vector<double>& beatSeconds, const std::vector<FoundNote>& notes,
                     int32_t beatsPerBar) {
  if (beatsPerBar <= 1 || beatSeconds.empty()) return 0;
  std::vector<double> byPhase(static_cast<std::size_t>(beatsPerBar), 0.0);
  for (const FoundNote& note : notes) {
    const double onset = static_cast<double>(note.onset) / kAnalysisRate;
    const auto after = std::lower_bound(beatSeconds.begin(), beatSeconds.end(), onset);
    std::ptrdiff_t nearest = after - beatSeconds.begin();
    if (after == beatSeconds.end() ||
        (after != beatSeconds.begin() && onset - *(after - 1) < *after - onset)) {
      --nearest;
    }
    if (std::fabs(beatSeconds[nearest] - onset) > kNearBeatSeconds) continue;
    const double length =
        std::min(kLongestWeightSeconds, static_cast<double>(note.end - note.onset) / kAnalysisRate);
    // In bars of 4, beat 6 votes for place 2. A note of 3 s below key 60 adds 2 x 2 = 4.
    byPhase[nearest % beatsPerBar] += length * (note.key < kMiddleCKey ? kBassWeight : 1.0);
  }
  // On a tie the earliest place wins, which also gives 0 when no note voted.
  return static_cast<int32_t>(std::max_element(byPhase.begin(), byPhase.end()) - byPhase.begin());
}

}  // namespace tono::beats
