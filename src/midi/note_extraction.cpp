#include "midi/note_extraction.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "job/job_abort.h"
#include "job/job_settings.h"

namespace tono {
namespace {

constexpr int kThresholdDivisor = 5;       // candidates lie above one fifth of the tick's peak
constexpr uint8_t kFirstKey = 24;          // MIDI key of note index 0 (C1)
constexpr uint8_t kQuietestVelocity = 15;  // notes at this velocity or below are not written
constexpr int32_t kFramesAhead = 4;        // frames whose magnitudes are loaded ahead

// Sorts [first, last) stably by `before`: an insertion sort. The runs sorted here hold at most
// kNoteCount items, mostly a handful, and std::stable_sort would take a buffer from the heap for
// each of them, twice per tick.
template <typename It, typename Before>
void StableSortSmall(It first, It last, Before before) {
  for (It i = first; i != last; ++i) {
    auto item = *i;
    It j = i;
    for (; j != first && before(item, *(j - 1)); --j) *j = *(j - 1);
    *j = item;
  }
}

// Up to kVoiceCount records, kept in a fixed order.
struct NoteTable {
  std::array<MidEv, kVoiceCount> notes;
  int count = 0;

  void Add(const MidEv& note) { notes[count++] = note; }
  MidEv* Find(uint8_t key) {
    for (int i = 0; i < count; ++i) {
      if (notes[i].note == key) return &notes[i];
    }
    return nullptr;
  }
  // Largest magnitude first; equal magnitudes keep their order.
  void OrderByMagnitude() {
    StableSortSmall(notes.begin(), notes.begin() + count,
                    [](const MidEv& a, const MidEv& b) { return a.magnitude > b.magnitude; });
  }
};

struct Candidate {
  int32_t magnitude;
  int note;
};

// The notes kept at one tick: every note above peak / 5, strongest first (ties by ascending
// note index), at most kVoiceCount of them, all starting at `time`.
NoteTable TickNotes(const SpectrumFrame& frame, int32_t time) {
  const int32_t threshold = frame.magnitude[frame.peakNote] / kThresholdDivisor;
  std::array<Candidate, kNoteCount> candidates;
  int count = 0;
  for (int n = 0; n < kNoteCount; ++n) {
    if (frame.magnitude[n] > threshold) candidates[count++] = {frame.magnitude[n], n};
  }
  StableSortSmall(candidates.begin(), candidates.begin() + count,
                  [](const Candidate& a, const Candidate& b) { return a.magnitude > b.magnitude; });
  NoteTable tick;
  for (int i = 0; i < count && i < kVoiceCount; ++i) {
    tick.Add({time, static_cast<uint8_t>(candidates[i].note + kFirstKey), candidates[i].magnitude,
              kOwnChannel});
  }
  return tick;
}

// Writes the notes that ended at tick time `now`. The k-th strongest goes to voice k + 1,
// counting the ones that are too quiet or too short, so a voice means a strength rank.
void WriteEnded(NoteTable& ended, int32_t now, int32_t minDurationSamples, MidEvLists& lists) {
  ended.OrderByMagnitude();
  for (int k = 0; k < ended.count; ++k) {
    const MidEv& note = ended.notes[k];
    if (MagnitudeToVelocity(note.magnitude) <= kQuietestVelocity) continue;
    if (now - note.time <= minDurationSamples) continue;
    ByteBuffer& list = *lists.lists[k + 1];
    AppendMidEv(list, note);
    // One sample before the tick at which the note was gone, so that a note of the same voice
    // starting at that tick comes after it.
    AppendMidEv(list, {now - 1, note.note, 0, kOwnChannel});
  }
}

}  // namespace

void ExtractNotes(Spectrum& spectrum, MidEvLists& lists, int32_t minDurationSamples) {
  lists.lastVoice = kVoiceCount;
  const int32_t frameCount = spectrum.store != nullptr ? spectrum.frameCount : 0;
  if (frameCount <= 0) return;
  const int32_t samplesPerTick = spectrum.samplesPerTick;
  // Every event time up to the end of the last frame must be a signed 32-bit sample position.
  if (int64_t{frameCount} * samplesPerTick > INT32_MAX) {
    JobFail("Recording too long for a MIDI file.");
  }
  hfmb& store = *spectrum.store;
  store.Rewind();
  NoteTable held;
  for (int32_t j = 0; j < frameCount; ++j) {
    store.PrefetchMagnitudes(j + kFramesAhead);
    store.EnsureCursor();
    const int32_t now = j * samplesPerTick;
    NoteTable tick = TickNotes(store.Current(), now);
    ++store.cursor;
    NoteTable ended;
    for (int h = 0; h < held.count; ++h) {
      const MidEv& note = held.notes[h];
      if (MidEv* continued = tick.Find(note.note)) {
        continued->time = note.time;
        continued->magnitude = std::max(continued->magnitude, note.magnitude);
      } else {
        ended.Add(note);
      }
    }
    held = tick;
    WriteEnded(ended, now, minDurationSamples, lists);
  }
  // The recording ends as if one more tick without notes followed: what still sounds ends
  // there instead of being lost.
  WriteEnded(held, frameCount * samplesPerTick, minDurationSamples, lists);
}

}  // namespace tono
