// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/note_voices.h"

#include <algorithm>
#include <cmath>

namespace tono {
namespace {

// Rounds found notes to the tick grid, drops those too short, and hands out voices in order of
// onset, then key. `holder` and `voiceOf` refer to notes by their index in `placed`, so the sort
// has to come before the voices are given out. Events are written in a last pass, because a later,
// louder note can still push out one that already had a voice.
constexpr double kPeakMagnitude = 2000000000.0;  // the loudest note, as the classic scale has it
// The smallest magnitude whose velocity is 1: a note-on of velocity 0 would end the note.
constexpr double kQuietestMagnitude = 128000000.0;

struct Placed {
  int32_t on = 0;   // analysis samples
  int32_t off = 0;  // the note-off: one sample before the end tick
  int32_t key = 0;
  float levelDb = 0.0f;
  bool kept = true;
};

}  // namespace

void PlaceNotesOnVoices(const std::vector<FoundNote>& notes, int32_t samplesPerTick,
                        int32_t minDurationSamples, const MidiTiming& timing,
                        MidiEventLists& lists) {
  lists.lastVoice = kVoiceCount;
  // Halfway goes to the later tick: at 100 samples per tick, 149 gives tick 1 and 150 gives tick
  // 2. The sum is 64-bit so that a late time can't overflow.
  const auto onGrid = [&](int32_t t) {
    return static_cast<int32_t>((int64_t{t} + samplesPerTick / 2) / samplesPerTick);
  };
  std::vector<Placed> placed;
  float loudest = 0.0f;
  for (const FoundNote& n : notes) {
    const int32_t first = onGrid(n.onset);
    const int32_t end = std::max(onGrid(n.end), first + 1);
    if (int64_t{end - first} * samplesPerTick <= minDurationSamples) continue;
    placed.push_back({first * samplesPerTick, end * samplesPerTick - 1, n.key, n.levelDb, true});
    loudest = std::max(loudest, n.levelDb);
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.on != b.on ? a.on < b.on : a.key < b.key;
  });

  // By voice: the note it holds last (-1 none).
  int32_t holder[kVoiceCount];
  std::fill(holder, holder + kVoiceCount, -1);
  std::vector<int32_t> voiceOf(placed.size(), -1);
  for (size_t i = 0; i < placed.size(); ++i) {
    Placed& note = placed[i];
    int32_t voice = -1;
    int32_t weakest = -1;  // the voice of the weakest sounding note
    for (int32_t v = 0; v < kVoiceCount && voice < 0; ++v) {
      const int32_t h = holder[v];
      // `off` lies one sample before the end tick, so a note starting on that very tick finds the
      // voice free: 299 < 300.
      if (h < 0 || placed[h].off < note.on) {
        voice = v;
      } else if (weakest < 0 || placed[h].levelDb < placed[holder[weakest]].levelDb) {
        weakest = v;
      }
    }
    if (voice < 0) {
      // On equal levels the note already sounding stays.
      if (placed[holder[weakest]].levelDb >= note.levelDb) {
        note.kept = false;
        continue;
      }
      // The displaced note is left out whole, not cut short.
      placed[holder[weakest]].kept = false;
      voice = weakest;
    }
    holder[voice] = static_cast<int32_t>(i);
    voiceOf[i] = voice;
  }

  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& note = placed[i];
    if (!note.kept) continue;
    // 20 dB below the loudest gives a tenth, 200000000; the floor takes over from about 24 dB
    // below.
    const double magnitude = std::max(
        kQuietestMagnitude, kPeakMagnitude * std::pow(10.0, (note.levelDb - loudest) / 20.0));
    MidiEventList& list = lists.lists[voiceOf[i] + 1];
    const uint8_t key = static_cast<uint8_t>(note.key);
    list.Append(MidiEvent{PlayedTime(note.on, timing), key, static_cast<int32_t>(magnitude),
                          kOwnChannel});
    // The end tick itself is converted and the sample taken off afterwards, which keeps the
    // note-off just before a note-on at that tick.
    list.Append(MidiEvent{PlayedTime(int64_t{note.off} + 1, timing) - 1, key, 0, kOwnChannel});
  }
}

}  // namespace tono
