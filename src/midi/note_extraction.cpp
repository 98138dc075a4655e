// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/note_extraction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/corrections.h"
#include "base/byte_order.h"
#include "base/job_abort.h"
#include "base/job_settings.h"
#include "base/note_vocabulary.h"
#include "parallel/parallel_parts.h"

namespace tono {
namespace {

constexpr int kThresholdDivisor = 5;       // candidates lie above one fifth of the tick's peak
constexpr uint8_t kQuietestVelocity = 15;  // notes at this velocity or below are not written
constexpr int32_t kFramesAhead = 4;        // frames whose magnitudes are loaded ahead
// Frames that make a part of the extraction worth a thread of its own: about 20 seconds of
// sound at 20 ms. Parts this short keep the threads' shares even, and the walks back that find
// each part's starting notes run on all the threads at once.
constexpr int32_t kFramesPerPart = 1024;
constexpr int32_t kPartsPerThread = 4;
constexpr int32_t kMaxParts = 256;
// Frames scaled at a time right before they are read: about 256 KB of records, still in the
// caches when the extraction gets to them.
constexpr int32_t kFramesPerRun = 256;

// Sorts [first, last) stably by `before`: an insertion sort. The notes sorted here are at most
// kVoiceCount, mostly a handful, and std::stable_sort would take a buffer from the heap for
// them at every tick.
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
  std::array<MidiEvent, kVoiceCount> notes;
  int count = 0;

  void Add(const MidiEvent& note) { notes[count++] = note; }
  MidiEvent* Find(uint8_t key) {
    for (int i = 0; i < count; ++i) {
      if (notes[i].note == key) return &notes[i];
    }
    return nullptr;
  }
  const MidiEvent* Find(uint8_t key) const { return const_cast<NoteTable*>(this)->Find(key); }
  // Largest magnitude first; equal magnitudes keep their order.
  void OrderByMagnitude() {
    StableSortSmall(notes.begin(), notes.begin() + count,
                    [](const MidiEvent& a, const MidiEvent& b) { return a.magnitude > b.magnitude; });
  }
};

struct Candidate {
  int32_t magnitude;
  int note;
};

// The notes of one tick louder than `threshold`, as bits by note index, 64 notes to a word.
using NoteBits = std::array<uint64_t, (kNoteCount + 63) / 64>;

NoteBits NotesAbove(const int32_t* magnitude, int32_t threshold) {
  NoteBits bits{};
#if defined(__SSE2__)
  // Sixteen notes at a time: four comparisons packed down to one byte per note (all ones or
  // zero, which saturating packs keep), then one bit per note.
  static_assert(kNoteCount == 5 * 16 + 4, "the notes come in five runs of 16 and one of 4");
  const __m128i above = _mm_set1_epi32(threshold);
  const auto louder = [&](int n) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(magnitude + n));
    return _mm_cmpgt_epi32(four, above);
  };
  uint64_t runs[5];
  for (int r = 0; r < 5; ++r) {
    const int n = r * 16;
    const __m128i low = _mm_packs_epi32(louder(n), louder(n + 4));
    const __m128i high = _mm_packs_epi32(louder(n + 8), louder(n + 12));
    runs[r] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
  }
  const auto last = static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(louder(80))));
  bits[0] = runs[0] | runs[1] << 16 | runs[2] << 32 | runs[3] << 48;
  bits[1] = runs[4] | last << 16;
#else
  for (int n = 0; n < kNoteCount; ++n) {
    bits[n / 64] |= static_cast<uint64_t>(magnitude[n] > threshold) << (n % 64);
  }
#endif
  return bits;
}

// The notes kept at one tick: every note above peak / 5, strongest first (ties by ascending
// note index), at most kVoiceCount of them, all starting at `time`.
NoteTable TickNotes(const SpectrumFrame& frame, int32_t time) {
  const int32_t threshold = frame.magnitude[frame.peakNote] / kThresholdDivisor;
  // The strongest candidates so far, strongest first. They come by ascending note, so each goes
  // after every kept one at least as strong, and one no stronger than the last of a full table
  // is left out: the same notes, in the same order, as a stable sort of all of them.
  std::array<Candidate, kVoiceCount> kept;
  int count = 0;
  const NoteBits bits = NotesAbove(frame.magnitude, threshold);
  for (std::size_t word = 0; word < bits.size(); ++word) {
    for (uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
      const int note = static_cast<int>(word * 64) + std::countr_zero(rest);
      const int32_t magnitude = frame.magnitude[note];
      if (count == kVoiceCount && magnitude <= kept[kVoiceCount - 1].magnitude) continue;
      int place = count < kVoiceCount ? count++ : kVoiceCount - 1;
      for (; place > 0 && kept[place - 1].magnitude < magnitude; --place) {
        kept[place] = kept[place - 1];
      }
      kept[place] = {magnitude, note};
    }
  }
  NoteTable tick;
  for (int i = 0; i < count; ++i) {
    tick.Add(
        {time, static_cast<uint8_t>(kept[i].note + kFirstMidiKey), kept[i].magnitude, kOwnChannel});
  }
  return tick;
}

// Writes the notes that ended at tick time `now`. The k-th strongest goes to voice k + 1,
// counting the ones that are too quiet or too short, so a voice means a strength rank.
void WriteEnded(NoteTable& ended, int32_t now, int32_t minDurationSamples, MidiEventLists& lists) {
  ended.OrderByMagnitude();
  for (int k = 0; k < ended.count; ++k) {
    const MidiEvent& note = ended.notes[k];
    if (MagnitudeToVelocity(note.magnitude) <= kQuietestVelocity) continue;
    if (now - note.time <= minDurationSamples) continue;
    MidiEventList& list = lists.lists[k + 1];
    list.Append(note);
    // One sample before the tick at which the note was gone, so that a note of the same voice
    // starting at that tick comes after it.
    list.Append({now - 1, note.note, 0, kOwnChannel});
  }
}

// One tick of the extraction: the notes of `frame`, at sample time `now`, against those held
// after the tick before. Notes held on take their start and largest magnitude along; the ones
// gone are written.
void ExtractTick(const SpectrumFrame& frame, int32_t now, NoteTable& held,
                 int32_t minDurationSamples, MidiEventLists& lists) {
  NoteTable tick = TickNotes(frame, now);
  NoteTable ended;
  for (int h = 0; h < held.count; ++h) {
    const MidiEvent& note = held.notes[h];
    if (MidiEvent* continued = tick.Find(note.note)) {
      continued->time = note.time;
      continued->magnitude = std::max(continued->magnitude, note.magnitude);
    } else {
      ended.Add(note);
    }
  }
  held = tick;
  WriteEnded(ended, now, minDurationSamples, lists);
}

// A walk back from the frame before a part of the extraction (MemoryFrames::WalkBack()).
struct HeldWalk {
  NoteTable held;
  std::array<bool, kVoiceCount> open{};  // held.notes[i] sounds where the walk stopped
  int openCount = 0;
};

// The frames of a memory store as the extraction reads them: scaled first, when a peak is
// given, run by run right before they are read.
class MemoryFrames {
 public:
  MemoryFrames(const Spectrum& spectrum, int32_t scalePeak)
      : store_(*spectrum.store),
        samplesPerTick_(spectrum.samplesPerTick),
        scale_(scalePeak != 0),
        peak_(static_cast<float>(scalePeak)) {}

  // Extracts frames first .. end - 1, starting from `held`.
  void Extract(int32_t first, int32_t end, NoteTable& held, int32_t minDurationSamples,
               MidiEventLists& lists) const {
    SpectrumFrame* records = store_.buffer.get();
    for (int32_t run = first; run < end; run += kFramesPerRun) {
      const int32_t runEnd = std::min(end, run + kFramesPerRun);
      // The first pass over a run waits for memory unless it asks for the frames ahead; the
      // extraction after the scaling finds them in the caches.
      if (scale_) {
        for (int32_t f = run; f < runEnd; ++f) {
          store_.PrefetchMagnitudes(f + kFramesAhead);
          ScaleFrame(records[f], peak_);
        }
      }
      for (int32_t j = run; j < runEnd; ++j) {
        if (!scale_) store_.PrefetchMagnitudes(j + kFramesAhead);
        ExtractTick(records[j], j * samplesPerTick_, held, minDurationSamples, lists);
      }
    }
  }

  // The notes of frame g as the extraction will see them, leaving the frame as it is.
  NoteTable NotesAt(int32_t g) const {
    const SpectrumFrame& record = store_.buffer[g];
    if (!scale_) return TickNotes(record, g * samplesPerTick_);
    SpectrumFrame scaled = record;
    ScaleFrame(scaled, peak_);
    return TickNotes(scaled, g * samplesPerTick_);
  }

  // What is held after frame start - 1, for a part of the extraction that begins at `start`,
  // as far as the frames from `earlierStart` on tell: the notes of that frame, each with the
  // start and the largest magnitude of its run of frames back to there. A note held that far
  // back is rare, so the walk is short; Resolve() finishes what it leaves open. Frames are only
  // read, so the walks of all parts may run at once.
  HeldWalk WalkBack(int32_t start, int32_t earlierStart) const {
    HeldWalk walk;
    walk.held = NotesAt(start - 1);
    std::fill(walk.open.begin(), walk.open.begin() + walk.held.count, true);
    walk.openCount = walk.held.count;
    for (int32_t g = start - 2; g >= earlierStart && walk.openCount > 0; --g) {
      NoteTable earlier = NotesAt(g);
      for (int i = 0; i < walk.held.count; ++i) {
        if (!walk.open[i]) continue;
        MidiEvent& note = walk.held.notes[i];
        if (const MidiEvent* before = earlier.Find(note.note)) {
          note.time = before->time;
          note.magnitude = std::max(note.magnitude, before->magnitude);
        } else {
          walk.open[i] = false;
          --walk.openCount;
        }
      }
    }
    return walk;
  }

  // What is held when the part begins: the notes still open at the start of the part before
  // take their start and largest magnitude from `earlierHeld`, what is held when that part
  // begins.
  static NoteTable Resolve(const HeldWalk& walk, const NoteTable& earlierHeld) {
    NoteTable held = walk.held;
    for (int i = 0; i < held.count && walk.openCount > 0; ++i) {
      if (!walk.open[i]) continue;
      MidiEvent& note = held.notes[i];
      if (const MidiEvent* before = earlierHeld.Find(note.note)) {
        note.time = before->time;
        note.magnitude = std::max(note.magnitude, before->magnitude);
      }
    }
    return held;
  }

 private:
  const FrameStore& store_;
  int32_t samplesPerTick_;
  bool scale_;
  float peak_;
};

// The parts that the extraction of a memory store is cut into, and the threads that share
// them. A few parts per thread, taken by whichever thread is free: a thread that starts late
// takes fewer of them instead of holding up the end.
struct ExtractionShare {
  int32_t parts;
  int32_t threads;
};
ExtractionShare ShareExtraction(int32_t frameCount, int32_t threads) {
  const int32_t parts =
      std::clamp(std::min(threads * kPartsPerThread, frameCount / kFramesPerPart), 1, kMaxParts);
  return {parts, std::clamp(threads, 1, parts)};
}

}  // namespace

int32_t NoteExtractionThreads(const Spectrum& spectrum, int32_t threads) {
  if (spectrum.store == nullptr || spectrum.store->onDisk || spectrum.frameCount <= 0) return 1;
  return ShareExtraction(spectrum.frameCount, threads).threads;
}

void ExtractNotes(Spectrum& spectrum, MidiEventLists& lists, int32_t minDurationSamples,
                  int32_t threads, int32_t scalePeak) {
  WorkerTeam team(NoteExtractionThreads(spectrum, threads));
  ExtractNotes(spectrum, lists, minDurationSamples, team, scalePeak);
}

void ExtractNotes(Spectrum& spectrum, MidiEventLists& lists, int32_t minDurationSamples,
                  WorkerTeam& team, int32_t scalePeak) {
  lists.lastVoice = kVoiceCount;
  const int32_t frameCount = spectrum.store != nullptr ? spectrum.frameCount : 0;
  if (frameCount <= 0) return;
  const int32_t samplesPerTick = spectrum.samplesPerTick;
  // Every event time up to the end of the last frame must be a signed 32-bit sample position.
  if (int64_t{frameCount} * samplesPerTick > INT32_MAX) {
    JobFail("Recording too long for a MIDI file.");
  }
  FrameStore& store = *spectrum.store;
  const int32_t endTime = frameCount * samplesPerTick;
  if (store.onDisk) {
    ScaleToPeak(spectrum, scalePeak);
    store.Rewind();
    NoteTable held;
    for (int32_t j = 0; j < frameCount; ++j) {
      store.PrefetchMagnitudes(j + kFramesAhead);
      store.EnsureCursor();
      ExtractTick(store.Current(), j * samplesPerTick, held, minDurationSamples, lists);
      ++store.cursor;
    }
    // The recording ends as if one more tick without notes followed: what still sounds ends
    // there instead of being lost.
    WriteEnded(held, endTime, minDurationSamples, lists);
    return;
  }

  // In memory the frames are cut into parts, each extracted from what is held where it begins
  // into lists of its own, which are then put one after the other: the events of each voice
  // come out in the same order as from one pass.
  const MemoryFrames frames(spectrum, scalePeak);
  const int32_t parts = ShareExtraction(frameCount, team.size()).parts;
  std::vector<HeldWalk> walks(static_cast<std::size_t>(parts));
  RunParts(team, parts - 1, [&](int32_t index) {
    const int32_t part = index + 1;
    walks[part] =
        frames.WalkBack(PartStart(frameCount, parts, part), PartStart(frameCount, parts, part - 1));
  });
  std::vector<NoteTable> held(static_cast<std::size_t>(parts));
  for (int32_t part = 1; part < parts; ++part) {
    held[part] = MemoryFrames::Resolve(walks[part], held[part - 1]);
  }
  std::vector<std::unique_ptr<MidiEventLists>> partLists(static_cast<std::size_t>(parts));
  RunParts(team, parts, [&](int32_t part) {
    MidiEventLists* into = &lists;
    if (part > 0) {
      partLists[part] = std::make_unique<MidiEventLists>();
      into = partLists[part].get();
    }
    NoteTable& notes = held[part];
    frames.Extract(PartStart(frameCount, parts, part), PartStart(frameCount, parts, part + 1),
                   notes, minDurationSamples, *into);
    // The recording ends as if one more tick without notes followed: what still sounds ends
    // there instead of being lost.
    if (part == parts - 1) WriteEnded(notes, endTime, minDurationSamples, *into);
  });
  // Each voice's events of the parts, one part after the other; a voice to a thread.
  RunParts(team, kVoiceCount, [&](int32_t index) {
    const int voice = index + 1;
    MidiEventList& into = lists.lists[voice];
    // Room for every part at once: the list grows once, to the capacity that growing part by
    // part would reach, instead of being copied again for each part.
    int64_t records = 0;
    for (int32_t part = 1; part < parts; ++part) records += partLists[part]->lists[voice].count();
    into.Reserve(records);
    for (int32_t part = 1; part < parts; ++part) into.Append(partLists[part]->lists[voice]);
  });
  store.cursor = frameCount;
}

}  // namespace tono
