// SPDX-License-Identifier: GPL-3.0-or-later
// The note picker's notes with the learned ones it has nothing near: which learned notes are
// added, and a quiet note under a held one that the picker alone misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "refined/combined_notes.h"
#include "refined/refined_analysis.h"
#include "refined_sounds.h"

namespace tono::refined {
namespace {

struct AddCase {
  const char* name;
  ScoredNote learned;
  bool added;
};

TEST(CombinedNotesTest, AddsTheSureLearnedNotesThatThePickerHasNothingNear) {
  RefinedTuning tuning;
  tuning.addConfidence = 0.8;
  tuning.addNearFrames = 5;
  tuning.addMinFrames = 8;
  tuning.addHarmonicDb = 0.0;
  // The picker: key 60 from frame 100 to 150 at 60 dB, key 64 from 300 to 320.
  const std::vector<PickedNote> picked = {{100, 99.5, 150, 60, 60.0f}, {300, 300.0, 320, 64, 50.0f}};
  const AddCase cases[] = {
      {"another key", {{120, 120.0, 160, 62, 40.0f}, 0.9f}, true},
      {"the same key, long after", {{400, 400.0, 450, 60, 40.0f}, 0.9f}, true},
      {"the same key, 5 frames after the end", {{155, 155.0, 180, 60, 40.0f}, 0.9f}, true},
      {"the same key, 4 frames after the end", {{154, 154.0, 180, 60, 40.0f}, 0.9f}, false},
      {"the same key, while the picker's note sounds", {{130, 130.0, 170, 60, 40.0f}, 0.9f}, false},
      {"the same key, 5 frames before the onset", {{95, 95.0, 140, 60, 40.0f}, 0.9f}, false},
      {"the same key, 14 frames before the onset", {{86, 86.0, 94, 60, 40.0f}, 0.9f}, true},
      {"unsure", {{120, 120.0, 160, 62, 40.0f}, 0.75f}, false},
      {"too short", {{120, 120.0, 127, 62, 40.0f}, 0.9f}, false},
      {"the octave of a louder note that sounds", {{110, 110.0, 140, 72, 55.0f}, 0.9f}, false},
      {"the seventh harmonic of a louder note that sounds", {{110, 110.0, 140, 94, 55.0f}, 0.9f}, false},
      {"the octave, louder than the note below", {{110, 110.0, 140, 72, 65.0f}, 0.9f}, true},
      {"the octave, 3 frames before the note below", {{97, 97.0, 140, 72, 55.0f}, 0.9f}, true},
      {"the octave, after the note below ends", {{150, 150.0, 180, 72, 55.0f}, 0.9f}, true},
      {"a fifth above a louder note that sounds", {{110, 110.0, 140, 67, 55.0f}, 0.9f}, true},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PickedNote> out = CombinedNotes(picked, {c.learned}, tuning);
    ASSERT_EQ(out.size(), picked.size() + (c.added ? 1 : 0));
    const bool found = std::any_of(out.begin(), out.end(), [&](const PickedNote& n) {
      return n.key == c.learned.note.key && n.onsetFrame == c.learned.note.onsetFrame &&
             n.endFrame == c.learned.note.endFrame;
    });
    EXPECT_EQ(found, c.added);
    // By key, then onset, every picked note kept as it was.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](const PickedNote& a, const PickedNote& b) {
      return a.key != b.key ? a.key < b.key : a.onsetFrame < b.onsetFrame;
    }));
    for (const PickedNote& p : picked) {
      EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const PickedNote& n) {
        return n.key == p.key && n.onsetFrame == p.onsetFrame && n.endFrame == p.endFrame;
      }));
    }
  }
}

std::vector<FoundNote> Analyse(const std::vector<float>& x, bool combined) {
  RefinedTuning tuning;
  tuning.combined = combined;
  const std::vector<float> weights(kKeyCount, 1.0f);
  RefinedAnalysis analysis(tuning, weights.data());
  analysis.Push(x.data(), static_cast<int32_t>(x.size()));
  return analysis.Finish();
}

bool Has(const std::vector<FoundNote>& notes, int key, double onset, double within) {
  return std::any_of(notes.begin(), notes.end(), [&](const FoundNote& n) {
    return n.key == key && std::abs(n.onset / 22050.0 - onset) <= within;
  });
}

// A held C3 with an E4 that comes in 14 to 20 dB under it: the picker takes no onset there
// (most of its misses are notes that start while louder ones sound); the learned stage does.
TEST(CombinedNotesTest, FindsAQuietNoteThatStartsUnderAHeldOne) {
  for (double belowDb : {14.0, 17.0, 20.0}) {
    SCOPED_TRACE(::testing::Message() << belowDb << " dB under");
    std::vector<float> x(static_cast<size_t>(2.0 * 22050), 0.0f);
    testing::PlayedNote held{48, 0.1, 1.8};
    held.partials = {12000, 6000, 3600, 2400};
    testing::PlayedNote quiet{64, 0.7, 1.0};
    const double gain = std::pow(10.0, -belowDb / 20.0);
    quiet.partials = {12000 * gain, 6000 * gain, 3600 * gain, 2400 * gain};
    testing::AddLine(x, {held});
    testing::AddLine(x, {quiet});
    const std::vector<FoundNote> picked = Analyse(x, false);
    EXPECT_TRUE(Has(picked, 48, 0.1, 0.03));
    EXPECT_FALSE(Has(picked, 64, 0.7, 0.05));
    const std::vector<FoundNote> combined = Analyse(x, true);
    EXPECT_TRUE(Has(combined, 48, 0.1, 0.03));
    EXPECT_TRUE(Has(combined, 64, 0.7, 0.03));
    EXPECT_EQ(combined.size(), picked.size() + 1);
  }
}

}  // namespace
}  // namespace tono::refined
