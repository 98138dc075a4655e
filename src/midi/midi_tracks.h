// SPDX-License-Identifier: GPL-3.0-or-later
// MidiTracks: the MIDI track bytes of a job, the file's tempo and time settings, and the buffer
// in which the whole file is assembled. Event times become MIDI ticks as `timing` says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/byte_buffer.h"
#include "midi/midi_event.h"
#include "midi/midi_timing.h"

namespace tono {

struct MidiTracks {
  MidiTracks();

  // Appends `ticks` (non-negative) to `track` as a variable-length quantity.
  void WriteDeltaTime(int track, int32_t ticks);
  // Status 0x8F + channel (the track, or `channel` unless it is 255), key, velocity.
  void WriteNoteOn(int track, uint8_t key, uint8_t velocity, uint8_t channel);
  // Status 0x7F + channel, key, 0.
  void WriteNoteOff(int track, uint8_t key, uint8_t channel);

  std::unique_ptr<ByteBuffer> fileBuffer;                // the whole file image
  std::string filePath;                                  // target of the last write
  std::unique_ptr<ByteBuffer> trackBuffers[kListCount];  // event bytes per track
  uint8_t lastTrack = 0;
  uint8_t timeSigNumerator = 4;
  uint8_t timeSigLength = 4;
  MidiTiming timing;                  // the tempo event's and the event times' tempo
  int32_t division = kTicksPerQuarter;  // ticks per quarter note
};

// Encodes voices 1 to lastVoice of the time-ordered `lists` into tracks 1 to lastVoice, at the
// ticks of tracks.timing; with a grid, the notes as CollectNotes() snaps them.
void EncodeTracks(MidiEventLists& lists, MidiTracks& tracks);
// Encodes the time-ordered `list` into track `voice`, as EncodeTracks() does; different tracks
// may be encoded on different threads at once.
void EncodeTrack(ByteBuffer& list, MidiTracks& tracks, int voice);

}  // namespace tono
