// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the notes back out of a Standard MIDI File, for tests that compare conversions by what
// they found rather than by their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tono::testing {

struct MidiNote {
  int key;         // MIDI key: 69 is A4 (440 Hz)
  double start;    // seconds
  double end;      // seconds
  int velocity;
  int track = 0;  // the track chunk, counted from 0
  uint64_t startTick = 0;
  uint64_t endTick = 0;
};

// Every note of every track, sorted by start, then key. Throws std::runtime_error when the bytes
// are not a MIDI file of this kind (format 1, ticks per quarter note, tempo changes honoured).
std::vector<MidiNote> ReadMidiNotes(const std::vector<uint8_t>& file);
std::vector<MidiNote> ReadMidiNotes(const std::string& path);

// How many notes of `a` have a note of `b` (each used once) with the same key whose start and
// end each lie within `tolerance` seconds.
int MatchingNotes(const std::vector<MidiNote>& a, const std::vector<MidiNote>& b,
                  double tolerance);

}  // namespace tono::testing
