// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_file.h"

#include <gtest/gtest.h>

#include "failure_text.h"
#include "file_size_limit.h"
#include "midi/midi_tracks.h"
#include "midi_test_util.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::Bytes;
using testing::FailureText;
using testing::FileSizeLimit;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

using ByteList = std::vector<uint8_t>;

const ByteList kEmptyTrackChunk = {
    'M',  'T',  'r',  'k',   //
    0x00, 0x00, 0x00, 0x04,  // length: the end-of-track event alone
    0x00, 0xFF, 0x2F, 0x00,  // end of track
};

// The file of a job that wrote no note: a header, the tempo track and ten empty voice tracks.
ByteList EmptyFile() {
  ByteList file = {
      'M',  'T',  'h',  'd',                           //
      0x00, 0x00, 0x00, 0x06,                          // header length
      0x00, 0x01,                                      // format 1
      0x00, 0x0B,                                      // 11 track chunks
      0x00, 0x78,                                      // 120 ticks per quarter note
      'M',  'T',  'r',  'k',                           //
      0x00, 0x00, 0x00, 0x19,                          // 21 event bytes + end of track
      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // time signature 4/4, 24 clocks, 8 32nds
      0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,              // key signature C major
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo 500000 us per quarter note
      0x00, 0xFF, 0x2F, 0x00,                          // end of track
  };
  for (int voice = 1; voice <= 10; ++voice) {
    file.insert(file.end(), kEmptyTrackChunk.begin(), kEmptyTrackChunk.end());
  }
  return file;
}

TEST(BuildMidiFile, AJobWithoutNotesGivesThe167ByteFile) {
  MidiEventLists lists;
  lists.lastVoice = 10;
  MidiTracks tracks;
  EncodeTracks(lists, tracks);
  BuildMidiFile(tracks);
  const ByteList file = Bytes(*tracks.fileBuffer);
  EXPECT_EQ(file.size(), 167u);
  EXPECT_EQ(file, EmptyFile());
}

TEST(BuildMidiFile, WritesTheTimingFieldsAndOneChunkPerTrackUpToTheLast) {
  MidiTracks tracks;
  tracks.lastTrack = 1;
  tracks.timeSigNumerator = 3;
  tracks.timeSigLength = 4;
  tracks.timing.bpm = 60;
  tracks.division = 0x101E0;  // only the low 16 bits are written
  tracks.WriteDeltaTime(1, 0);
  tracks.WriteNoteOn(1, 60, 120, kOwnChannel);
  tracks.WriteDeltaTime(2, 0);  // above lastTrack: not in the file
  BuildMidiFile(tracks);
  const ByteList expected = {
      'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06, 0x00, 0x01,  //
      0x00, 0x02,                                                  // lastTrack + 1 chunks
      0x01, 0xE0,                                                  // division 480
      'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x19,              //
      0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,              // length 4, numerator 3
      0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                          //
      0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,                    // tempo 1000000 (60 bpm)
      0x00, 0xFF, 0x2F, 0x00,                                      //
      'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x08,              // 4 event bytes + 4
      0x00, 0x90, 0x3C, 0x78,                                      //
      0x00, 0xFF, 0x2F, 0x00,                                      //
  };
  EXPECT_EQ(Bytes(*tracks.fileBuffer), expected);
}

// A MIDI file image of a few bytes, ready to write.
void BuildSmallFile(MidiTracks& tracks) {
  tracks.lastTrack = 10;
  BuildMidiFile(tracks);
}

TEST(WriteMidiFile, ReplacesAnExistingFileAndKeepsThePath) {
  TempDir dir;
  const std::string target = dir.File("song.mid");
  WriteBytes(target, ByteList(5000, 0xAA));
  MidiTracks tracks;
  BuildSmallFile(tracks);
  WriteMidiFile(tracks, target.c_str());
  EXPECT_EQ(ReadBytes(target), EmptyFile());
  EXPECT_EQ(tracks.filePath, target);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"song.mid"}));
}

TEST(WriteMidiFile, FailsOnAMissingFolderNamingTheFile) {
  TempDir dir;
  const std::string target = dir.File("missing/song.mid");
  MidiTracks tracks;
  BuildSmallFile(tracks);
  EXPECT_EQ(FailureText([&] { WriteMidiFile(tracks, target.c_str()); }),
            "Can't write MIDI file " + target + ": No such file or directory.");
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(WriteMidiFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string target = dir.File("song.mid");
  const ByteList old = {1, 2, 3};
  WriteBytes(target, old);
  MidiTracks tracks;
  BuildSmallFile(tracks);
  std::string failure;
  {
    FileSizeLimit limit(100);  // the file image has 167 bytes
    failure = FailureText([&] { WriteMidiFile(tracks, target.c_str()); });
  }
  EXPECT_EQ(failure, "Can't write MIDI file " + target + ": File too large.");
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"song.mid"}));
}

}  // namespace
}  // namespace tono
