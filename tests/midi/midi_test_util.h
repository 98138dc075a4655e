// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the MIDI tests: event lists filled and read back as records, spectra built in
// memory.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/frame_store.h"
#include "midi/midi_event.h"

namespace tono {

inline bool operator==(const MidiEvent& a, const MidiEvent& b) {
  return a.time == b.time && a.note == b.note && a.magnitude == b.magnitude &&
         a.channel == b.channel;
}

inline void PrintTo(const MidiEvent& e, std::ostream* os) {
  *os << "{time " << e.time << ", note " << int{e.note} << ", magnitude " << e.magnitude
      << ", channel " << int{e.channel} << "}";
}

namespace testing {

inline MidiEvent NoteOn(int32_t time, uint8_t key, int32_t magnitude) {
  return {time, key, magnitude, kOwnChannel};
}
inline MidiEvent NoteOff(int32_t time, uint8_t key) {
  return {time, key, 0, kOwnChannel};
}

inline void Fill(MidiEventList& list, const std::vector<MidiEvent>& events) {
  for (const MidiEvent& e : events) list.Append(e);
}

inline std::vector<MidiEvent> Records(const MidiEventList& list) {
  std::vector<MidiEvent> events;
  for (int32_t i = 0; i < list.count(); ++i) events.push_back(list[i]);
  return events;
}

// A buffer's content.
inline std::vector<uint8_t> Bytes(const ByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + buffer.size());
}

// One tick of a spectrum: the magnitude of each sounding note index; every other note is 0.
using Tick = std::map<int, int32_t>;

// Fills a fresh store of `spectrum` with `ticks`, each frame's peakNote set as the analysis
// leaves it. Works through the sequential pass, so a disk store pages as it would in a job.
inline void LoadSpectrum(Spectrum& spectrum, int32_t samplesPerTick,
                         const std::vector<Tick>& ticks) {
  spectrum.samplesPerTick = samplesPerTick;
  spectrum.ReplaceStore(static_cast<int32_t>(ticks.size()));
  FrameStore& store = *spectrum.store;
  store.Rewind();
  for (const Tick& tick : ticks) {
    store.EnsureCursor();
    SpectrumFrame& frame = store.Current();
    frame = SpectrumFrame{};
    for (const auto& [note, magnitude] : tick) frame.magnitude[note] = magnitude;
    frame.startSample = store.cursor * samplesPerTick;
    frame.samplesPerTick = samplesPerTick;
    FindPeakNote(frame);
    store.Advance();
  }
}

}  // namespace testing
}  // namespace tono
