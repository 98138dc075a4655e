// SPDX-License-Identifier: GPL-3.0-or-later
// Snapping note times to a grid of the MIDI file's tempo.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_notes.h"

namespace tono {

// Moves every start and end to the nearest multiple of `gridTicks` (halfway goes later) and
// lengthens a note to at least one grid step. Two notes of one key never sound at once, as
// before the snapping: of two that would, the later starts a step after the earlier one at the
// earliest, and the earlier ends where the later starts. Every note is kept.
void SnapToGrid(std::vector<MidiNote>& notes, int32_t gridTicks);

}  // namespace tono
