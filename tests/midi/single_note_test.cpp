// SPDX-License-Identifier: GPL-3.0-or-later
// From a spectrum to the bytes of the MIDI file, through every stage a job runs.
#include <gtest/gtest.h>

#include "midi/event_order.h"
#include "midi/midi_file.h"
#include "midi/note_extraction.h"
#include "midi_test_util.h"

namespace tono {
namespace {

using testing::Bytes;
using testing::LoadSpectrum;

TEST(MidiOutput, ASingleNoteGivesItsTrackChunkByteForByte) {
  // 20 ms ticks, minimal duration 2 ticks; key 60 sounds at ticks 1 to 3 and is gone at 4.
  Spectrum spectrum;
  LoadSpectrum(spectrum, 441, {{}, {{36, 2000000000}}, {{36, 2000000000}}, {{36, 2000000000}}, {}});
  MidiEventLists lists;
  ExtractNotes(spectrum, lists, 2 * 441);
  SortEvents(lists);
  MidiTracks tracks;
  EncodeTracks(lists, tracks);
  BuildMidiFile(tracks);

  std::vector<uint8_t> expected = {
      'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06,  // header chunk
      0x00, 0x01, 0x00, 0x0B, 0x00, 0x78,              // format 1, 11 tracks, 120 per quarter
      'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x19,  // tempo track
      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  //
      0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,              //
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        //
      0x00, 0xFF, 0x2F, 0x00,                          //
      'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x0C,  // voice 1: 8 event bytes + 4
      0x04, 0x90, 0x3C, 0x78,                          // delta 4 (sample 441), note-on 60, 120
      0x0F, 0x80, 0x3C, 0x00,                          // delta 15 (sample 1763), note-off 60
      0x00, 0xFF, 0x2F, 0x00,                          // end of track
  };
  for (int voice = 2; voice <= 10; ++voice) {
    expected.insert(expected.end(), {'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x04,  // empty voice
                                     0x00, 0xFF, 0x2F, 0x00});
  }
  EXPECT_EQ(Bytes(*tracks.fileBuffer), expected);
}

}  // namespace
}  // namespace tono
