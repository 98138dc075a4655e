// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/quantize.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace tono {
namespace {

// Snaps starts and ends to grid lines, going through each key by onset so that a note needs
// checking only against the one before it. With a grid of 60, tick 89 goes to 60 and tick 90 to
// 120.
int32_t NearestLine(int32_t tick, int32_t grid) {
  const int64_t twice = 2 * static_cast<int64_t>(tick) + grid;
  return static_cast<int32_t>(twice / (2 * static_cast<int64_t>(grid)) * grid);
}

}  // namespace

void SnapToGrid(std::vector<MidiNote>& notes, int32_t gridTicks) {
  if (gridTicks <= 0) return;
  // The notes of each key in the order they start: the snapping keeps that order.
  std::vector<std::size_t> order(notes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indexes leaves the order of `notes` itself alone.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (notes[a].key != notes[b].key) return notes[a].key < notes[b].key;
    return notes[a].onTick < notes[b].onTick;
  });
  MidiNote* previous = nullptr;
  for (std::size_t i : order) {
    MidiNote& note = notes[i];
    const bool sameKey = previous != nullptr && previous->key == note.key;
    note.onTick = NearestLine(note.onTick, gridTicks);
    // The push carries on along a run: starts 0, 10 and 20 at grid 60 become 0, 60 and 120.
    if (sameKey) note.onTick = std::max(note.onTick, previous->onTick + gridTicks);
    note.offTick = std::max(NearestLine(note.offTick, gridTicks), note.onTick + gridTicks);
    // This can't make the earlier note shorter than a step, as the later one starts at least a
    // step after it.
    if (sameKey) previous->offTick = std::min(previous->offTick, note.onTick);
    previous = &note;
  }
}

}  // namespace tono
