// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_tracks.h"

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "midi_test_util.h"

namespace tono {
namespace {

using testing::Bytes;
using testing::Fill;
using testing::NoteOff;
using testing::NoteOn;

using ByteList = std::vector<uint8_t>;

TEST(MidiTracks, StartWithTheFileAndTrackBuffersAndTheDefaultTiming) {
  MidiTracks tracks;
  EXPECT_EQ(tracks.fileBuffer->capacity(), 2048);
  // The loop takes in track 0 as well, which the encoder tests below expect to stay empty.
  for (const auto& track : tracks.trackBuffers) EXPECT_EQ(track->capacity(), 512);
  EXPECT_TRUE(tracks.filePath.empty());
  EXPECT_EQ(tracks.lastTrack, 0);
  EXPECT_EQ(tracks.timeSigNumerator, 4);
  EXPECT_EQ(tracks.timeSigLength, 4);
  EXPECT_EQ(TempoMicroseconds(tracks.timing), 500000);
  EXPECT_EQ(tracks.timing.gridTicks, 0);
  // At 500000 microseconds per quarter note, 120 ticks make one tick 1/240 s. That is 91.875
  // samples at 22050 Hz, hence the 92 samples per tick behind the tick numbers in the tests below.
  EXPECT_EQ(tracks.division, 120);
}

TEST(WriteDeltaTime, WritesVariableLengthQuantities) {
  // Each byte carries seven bits, highest group first, and every byte but the last has its top bit
  // set. So 128 splits into 1 and 0, giving 0x81 0x00. The pairs sit on both sides of each point
  // where one more byte is needed.
  const std::pair<int32_t, ByteList> cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x81, 0x80, 0x80, 0x00}},
      {23342213, {0x8B, 0x90, 0xD9, 0x05}},  // the last tick of a 2^31-sample recording
      {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [ticks, bytes] : cases) {
    // A new object per case, since writes append and the comparison covers the whole buffer.
    MidiTracks tracks;
    tracks.WriteDeltaTime(3, ticks);
    EXPECT_EQ(Bytes(*tracks.trackBuffers[3]), bytes) << ticks << " ticks";
  }
}

TEST(MidiTracks, ATrackGrowsAsItWouldByteByByte) {
  // Events of 4 to 7 bytes past the first room and several growth steps: after each event the
  // track has the room and the end that appending its bytes one at a time gives.
  MidiTracks tracks;
  ByteBuffer byByte(512);
  for (int32_t i = 0; i < 3000; ++i) {
    const ByteBuffer& track = *tracks.trackBuffers[4];
    const int32_t before = track.size();
    // Deltas scatter below 300000, so they take one to three bytes and the growth points fall at
    // varying places within an event.
    tracks.WriteDeltaTime(4, (i * 7919) % 300000);
    tracks.WriteNoteOn(4, 60, 100, kOwnChannel);
    // Only the bytes added by this event are copied. The size is read again after the writes,
    // while `before` keeps the old end.
    for (int32_t at = before; at < track.size(); ++at) AppendByte(byByte, track.bytes()[at]);
    ASSERT_EQ(track.capacity(), byByte.capacity()) << "event " << i;
    ASSERT_EQ(track.size(), byByte.size()) << "event " << i;
  }
  // Proves the loop went through several growth steps; without them the capacity checks would
  // compare little.
  EXPECT_GT(byByte.capacity(), 4 * ByteBuffer::kGrowthStep);
}

TEST(WriteNoteOnOff, PlayOnTheTrackChannelUnlessTheEventNamesOne) {
  MidiTracks tracks;
  // The status byte is 0x90 for note-on or 0x80 for note-off, plus the channel less one, so track
  // 10 gives 0x99 and 0x89. No delta time is written here.
  tracks.WriteNoteOn(1, 60, 120, kOwnChannel);
  tracks.WriteNoteOff(1, 60, kOwnChannel);
  tracks.WriteNoteOn(10, 107, 16, kOwnChannel);
  tracks.WriteNoteOff(10, 107, kOwnChannel);
  tracks.WriteNoteOn(2, 24, 64, 5);  // an override takes the place of the track number
  tracks.WriteNoteOff(2, 24, 5);
  // 0x90 + 0x80 - 1 is 0x10F, which keeps only 0x0F; the note-off below reaches the same sum.
  tracks.WriteNoteOn(2, 24, 64, 0x80);  // status kept to 8 bits
  tracks.WriteNoteOff(2, 24, 0x90);
  EXPECT_EQ(Bytes(*tracks.trackBuffers[1]), (ByteList{0x90, 60, 120, 0x80, 60, 0}));
  EXPECT_EQ(Bytes(*tracks.trackBuffers[10]), (ByteList{0x99, 107, 16, 0x89, 107, 0}));
  EXPECT_EQ(Bytes(*tracks.trackBuffers[2]),
            (ByteList{0x94, 24, 64, 0x84, 24, 0, 0x0F, 24, 64, 0x0F, 24, 0}));
}

TEST(EncodeTracks, TruncatesSamplesToMidiTicksAndDeltasFromTickZero) {
  MidiEventLists lists;
  lists.lastVoice = 10;
  Fill(lists.lists[1], {
                            NoteOn(91, 60, 2000000000),  // tick 0
                            NoteOff(92, 60),             // tick 1
                            NoteOn(183, 62, 180908655),  // tick 1
                            NoteOff(184, 62),            // tick 2
                        });
  // Deltas are differences of truncated ticks, so rounding never adds up: 1763 / 92 and 1764 / 92
  // are both 19, giving delta 0. Velocity drops 30 per halving of the magnitude, so a quarter of
  // 2000000000 gives 60.
  Fill(lists.lists[3], {
                            NoteOn(441, 60, 2000000000),  // tick 4: the first delta is 4
                            NoteOff(1763, 60),            // tick 19
                            NoteOn(1764, 60, 500000000),  // tick 19, right after the note-off
                            NoteOff(1764 + 16384 * 92, 60),
                        });
  MidiTracks tracks;
  EncodeTracks(lists, tracks);
  EXPECT_EQ(Bytes(*tracks.trackBuffers[1]), (ByteList{
                                                0x00, 0x90, 60, 120,  // delta 0, velocity 120
                                                0x01, 0x80, 60, 0,    // delta 1
                                                0x00, 0x90, 62, 16,   // delta 0, velocity 16
                                                0x01, 0x80, 62, 0,    // delta 1
                                            }));
  EXPECT_EQ(Bytes(*tracks.trackBuffers[3]), (ByteList{
                                                0x04, 0x92, 60, 120,  // channel 3
                                                0x0F, 0x82, 60, 0,    // delta 15
                                                0x00, 0x92, 60, 60,   // same tick: delta 0
                                                0x81, 0x80, 0x00,     // delta 16384
                                                0x82, 60, 0,          // note-off
                                            }));
  for (int t : {0, 2, 4, 5, 6, 7, 8, 9, 10}) {
    EXPECT_EQ(tracks.trackBuffers[t]->size(), 0) << "track " << t;
  }
  // The last track follows lastVoice, although track 3 is the highest one holding events.
  EXPECT_EQ(tracks.lastTrack, 10);
}

TEST(EncodeTracks, EmptyListsGiveEmptyTracksAndTheLastTrackOfTheLastVoice) {
  MidiEventLists lists;
  lists.lastVoice = 9;
  Fill(lists.lists[10], {NoteOn(0, 60, 2000000000)});  // above lastVoice: never encoded
  MidiTracks tracks;
  EncodeTracks(lists, tracks);
  for (const auto& track : tracks.trackBuffers) EXPECT_EQ(track->size(), 0);
  EXPECT_EQ(tracks.lastTrack, 9);
}

}  // namespace
}  // namespace tono
