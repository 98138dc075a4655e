// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi_notes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "wav_writer.h"

namespace tono::testing {
namespace {

// Turns the bytes of a Standard MIDI File into notes timed in seconds, and counts how many notes
// two such lists share. Reading goes in two passes: first the tempo and note events of each track
// are gathered with their absolute ticks, then they are merged in time order and walked once,
// turning ticks into seconds and pairing starts with ends. The merge is needed because a tempo
// change in one track governs the notes of the others. Malformed headers and data that ends early
// throw std::runtime_error.
constexpr int kDefaultTempo = 500000;  // microseconds per quarter note

class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t end)
      : bytes_(bytes), at_(at), end_(end) {}
  bool done() const { return at_ >= end_; }
  std::size_t at() const { return at_; }
  uint32_t Byte() {
    if (at_ >= end_) throw std::runtime_error("MIDI data ends early");
    return bytes_[at_++];
  }
  uint32_t BigEndian(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = value << 8 | Byte();
    return value;
  }
  // Seven bits per byte, high group first, with the top bit set on all but the last byte: 0x83
  // 0x60 gives 3 * 128 + 96 = 480.
  uint32_t Vlq() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = Byte();
      value = value << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) return value;
    }
    throw std::runtime_error("MIDI length longer than 4 bytes");
  }
  // May step past the end; done() then holds and the next Byte() throws, as both compare with >=.
  void Skip(uint32_t n) { at_ += n; }

 private:
  // Held by reference, so the vector must outlive the reader.
  const std::vector<uint8_t>& bytes_;
  std::size_t at_;
  std::size_t end_;
};

struct Event {
  uint64_t tick;
  int kind;  // 0 tempo, 1 note on, 2 note off
  int key;
  int value;  // tempo or velocity
  int track;
};

}  // namespace

std::vector<MidiNote> ReadMidiNotes(const std::vector<uint8_t>& file) {
  Reader header(file, 0, file.size());
  if (header.BigEndian(4) != 0x4D546864 || header.BigEndian(4) != 6) {
    throw std::runtime_error("no MThd chunk");
  }
  header.BigEndian(2);  // format
  const uint32_t tracks = header.BigEndian(2);
  const uint32_t division = header.BigEndian(2);
  // A set top bit means time code frames rather than ticks per quarter note, which the conversion
  // below can't use.
  if (division == 0 || (division & 0x8000) != 0) throw std::runtime_error("not ticks per quarter");

  std::vector<Event> events;
  std::size_t at = header.at();
  for (uint32_t t = 0; t < tracks; ++t) {
    Reader chunk(file, at, file.size());
    if (chunk.BigEndian(4) != 0x4D54726B) throw std::runtime_error("no MTrk chunk");
    const uint32_t length = chunk.BigEndian(4);
    Reader track(file, chunk.at(), chunk.at() + length);
    // The next chunk is found from the declared length, wherever the event loop below stops.
    at = chunk.at() + length;
    uint64_t tick = 0;
    uint32_t status = 0;
    while (!track.done()) {
      // Times are stored as the distance from the event before, so they are summed even for events
      // that are then skipped.
      tick += track.Vlq();
      uint32_t b = track.Byte();
      if (b == 0xFF) {
        const uint32_t type = track.Byte();
        const uint32_t n = track.Vlq();
        if (type == 0x51 && n == 3) {
          events.push_back({tick, 0, 0, static_cast<int>(track.BigEndian(3)), static_cast<int>(t)});
        } else {
          track.Skip(n);
        }
        continue;
      }
      if (b == 0xF0 || b == 0xF7) {
        track.Skip(track.Vlq());
        continue;
      }
      uint32_t first;
      if (b & 0x80) {
        // Kept across loop turns, because a following event may leave its status byte out and
        // start with data.
        status = b;
        first = track.Byte();
      } else {
        first = b;  // running status
      }
      const uint32_t kind = status & 0xF0;
      // Program change and channel pressure carry one data byte, already taken; reading a second
      // would swallow the next event's time.
      if (kind == 0xC0 || kind == 0xD0) continue;
      const uint32_t second = track.Byte();
      // A note on with velocity 0 counts as a note off and falls through to the branch below.
      if (kind == 0x90 && second > 0) {
        events.push_back(
            {tick, 1, static_cast<int>(first), static_cast<int>(second), static_cast<int>(t)});
      } else if (kind == 0x80 || kind == 0x90) {
        events.push_back({tick, 2, static_cast<int>(first), 0, static_cast<int>(t)});
      }
    }
  }
  // Tempo first at equal ticks, then the ends of notes before new starts.
  const auto rank = [](const Event& e) { return e.kind == 0 ? 0 : e.kind == 2 ? 1 : 2; };
  // If key 60 ends and starts again at tick 480, the end must come first, or the order of starts
  // and ends would be blurred. The stable sort keeps equal events in file order.
  std::stable_sort(events.begin(), events.end(), [&](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : rank(a) < rank(b);
  });
  std::vector<MidiNote> notes;
  std::map<int, std::vector<std::size_t>> open;  // key -> notes sounding
  double seconds = 0;
  uint64_t lastTick = 0;
  int tempo = kDefaultTempo;
  for (const Event& e : events) {
    // The stretch since the last event is charged at the tempo in force before this one, so the
    // tempo changes only afterwards. With 480 ticks per quarter at the default tempo, 240 ticks
    // add 0.25 seconds.
    seconds += static_cast<double>(e.tick - lastTick) * tempo / 1e6 / division;
    lastTick = e.tick;
    if (e.kind == 0) {
      tempo = e.value;
    } else if (e.kind == 1) {
      open[e.key].push_back(notes.size());
      // The end starts out equal to the start, so a note that is never ended keeps a length of
      // zero.
      notes.push_back({e.key, seconds, seconds, e.value, e.track, e.tick, e.tick});
    } else if (auto it = open.find(e.key); it != open.end() && !it->second.empty()) {
      // When a key sounds more than once, the oldest note ends first. Keys are pooled over all
      // tracks and channels.
      notes[it->second.front()].end = seconds;
      notes[it->second.front()].endTick = e.tick;
      it->second.erase(it->second.begin());
    }
  }
  // Must wait until the walk is over, since the open lists hold positions in this vector.
  std::sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });
  return notes;
}

std::vector<MidiNote> ReadMidiNotes(const std::string& path) {
  return ReadMidiNotes(ReadBytes(path));
}

int MatchingNotes(const std::vector<MidiNote>& a, const std::vector<MidiNote>& b,
                  double tolerance) {
  std::vector<bool> used(b.size(), false);
  int matched = 0;
  for (const MidiNote& n : a) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (used[j] || b[j].key != n.key) continue;
      if (std::abs(b[j].start - n.start) <= tolerance && std::abs(b[j].end - n.end) <= tolerance) {
        // Pairing is greedy: each note takes the first free partner within tolerance, even if a
        // later one lies closer.
        used[j] = true;
        ++matched;
        break;
      }
    }
  }
  return matched;
}

}  // namespace tono::testing
