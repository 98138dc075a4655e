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
#include "midi/score_settings.h"

namespace tono {

struct MidiTracks {
  MidiTracks();

  // Appends `ticks` (non-negative) to `track` as a variable-length quantity.
  void WriteDeltaTime(int track, int32_t ticks);
  // Status 0x8F + channel (the track, or `channel` unless it is 255), key, velocity.
  void WriteNoteOn(int track, uint8_t key, uint8_t velocity, uint8_t channel);
  // Status 0x7F + channel, key, 0.
  void WriteNoteOff(int track, uint8_t key, uint8_t channel);
  // At delta time 0: the track's name (meta event 3), and a program change (1..128) on channel
  // `channel` (1..16).
  void WriteTrackName(int track, const char* name);
  void WriteProgram(int track, uint8_t channel, int32_t program);

  std::unique_ptr<ByteBuffer> fileBuffer;                // the whole file image
  std::string filePath;                                  // target of the last write
  std::unique_ptr<ByteBuffer> trackBuffers[kListCount];  // event bytes per track
  uint8_t lastTrack = 0;
  uint8_t timeSigNumerator = 4;
  uint8_t timeSigLength = 4;
  uint8_t timeSigUnit = 4;  // the time signature's note value: 4 quarter notes, 8 eighths
  KeySignature key;         // the key signature event's
  // How the notes are laid out; the score layouts (single, piano) name their tracks.
  TrackLayout layout = TrackLayout::kVoices;
  int32_t program = 0;  // General MIDI program of the note tracks; 0: none written
  MidiTiming timing;                  // the tempo event's and the event times' tempo
  int32_t division = kTicksPerQuarter;  // ticks per quarter note
};

// Writes what starts note track `track`: its name in a score layout, the program change if any
// (on channel 1 in a score layout, on the track's own channel for the voices).
void BeginNoteTrack(MidiTracks& tracks, int track);
// Encodes voices 1 to lastVoice of the time-ordered `lists` into tracks 1 to lastVoice, at the
// ticks of tracks.timing; with a grid, the notes as CollectNotes() snaps them. A score layout
// (tracks.layout) encodes the notes of FileNotes() into its own tracks instead.
void EncodeTracks(MidiEventLists& lists, MidiTracks& tracks);
// Encodes the time-ordered `list` into track `voice` (BeginNoteTrack() first), as EncodeTracks() does; different tracks
// may be encoded on different threads at once.
void EncodeTrack(const MidiEventList& list, MidiTracks& tracks, int voice);

}  // namespace tono
