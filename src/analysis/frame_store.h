// SPDX-License-Identifier: GPL-3.0-or-later
// FrameStore: the store of spectrum frames, all in memory or in a temporary file of no name in
// $TMPDIR (else /tmp), which grows as records are written back, with a window of records in memory.
// Spectrum: the job's owner of the store.
//
// Sequential passes: Rewind(), then per frame either EnsureCursor(), Current() and ++cursor
// (readers that copy the record out) or Current() and Advance() (passes that change it in
// place). The spectrum computation reaches frames by index after Ensure(lo, hi).
// Failures end the job through JobFail() with texts that begin "hfmb:" (one "hfmb::"): the
// store's old name, which the messages keep, letter for letter, as users have always seen them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "analysis/spectrum_frame.h"

namespace tono {

struct FreeRecords {
  void operator()(SpectrumFrame* records) const { std::free(records); }
};

class FrameStore {
 public:
  static constexpr int32_t kRecordBytes = kFrameRecordBytes;

  // Create: a store for `frameCount` frames (frameCount + 1 records, the last a spare).
  // In memory mode `windowSize` is ignored and every record is held. A record buffer that
  // cannot be allocated ends the job through FailAlloc().
  FrameStore(int32_t frameCount, int32_t windowSize, bool onDisk);
  ~FrameStore();  // Release: closes the temporary file, frees the records
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  void PageTo(int32_t first);  // disk mode: write the window back, reload it from `first`
  void Rewind();               // cursor to 0, window at 0
  void EnsureCursor();         // make the record at the cursor resident
  void Advance();              // ++cursor, then EnsureCursor()
  // The record at the cursor, and a record by index. Both must be resident; any other record
  // ends the job with "hfmb:Requested item not found".
  SpectrumFrame& Current();
  SpectrumFrame& FrameAt(int32_t index);
  void Ensure(int32_t lo, int32_t hi);  // make records lo..hi resident
  // Asks the processor to start loading the magnitudes of record `index` when it is resident
  // (else nothing): passes that read the store frame after frame would otherwise wait for
  // memory at each frame of a store larger than the caches.
  void PrefetchMagnitudes(int32_t index) const;
  // Asks the system to back the resident records among lo..hi with memory now (else nothing),
  // without changing them: a thread that computes ahead of the writers of those records takes
  // the page faults, so that the writers do not stop for them. Nothing while a backing thread
  // (BackInBackground()) is at work.
  void Prefault(int32_t lo, int32_t hi) const;
  // Memory mode: starts a thread of the store's own that backs every record with memory, front
  // to back, without changing them, while other threads fill them. A fresh page can be slow to
  // come (on a virtual machine the host may back it only when first touched), and the threads
  // filling the store would each stop for their share of the faults; the backing thread takes
  // them while they compute. Nothing for a store on disk or of few records, nor when no thread
  // can be started. When the store is destroyed, the thread stops at the next large page.
  void BackInBackground();
  // Waits until the backing thread, if there is one, has gone through every record.
  void WaitForBacking();
  void SetBackOff(int32_t n);  // "hfmb::Bad bufleft" if the window holds fewer than n records
  // Disk mode: from now on a record that was never written back (every record, when called on a
  // new store) is loaded as an empty frame at its position, zero sums, startSample = index *
  // samplesPerTick. A record past the written ones is otherwise loaded as zero.
  void StartEmptyFrames(int32_t samplesPerTick);

  int32_t cursor = 0;
  bool onDisk = false;
  int32_t recordCount = 0;
  int32_t windowStart = 0;
  int32_t backOff = 0;
  int32_t windowSize = 0;
  // windowSize records, zeroed when allocated. They come from calloc(): a large block arrives
  // as fresh pages from the system, already zero, so a memory store of many frames is not
  // written twice before the computation fills it.
  std::unique_ptr<SpectrumFrame[], FreeRecords> buffer;
  std::FILE* file = nullptr;  // disk mode only

 private:
  void AllocateRecords();  // windowSize records, or FailAlloc()
  bool SeekRecord(int32_t index);
  SpectrumFrame UnwrittenRecord(int32_t index) const;  // a record as it is before it is written
  void StopBacking();

  // Set before the threads that fill the store are given it, when the backing thread starts.
  bool backedAhead_ = false;
  std::string folder_;  // disk mode: where the file is, for messages
  // Disk mode: records 0 to writtenRecords_ - 1 are in the file; the others were never written
  // back and are made when loaded, as empty frames of this tick when emptyTick_ is set.
  int32_t writtenRecords_ = 0;
  int32_t emptyTick_ = 0;
  std::atomic<bool> stopBacking_{false};
  std::thread backer_;
};

struct Spectrum {
  static constexpr int32_t kStoreWindow = 600;  // records held in memory in disk mode

  Spectrum() = default;
  ~Spectrum() { ReleaseStore(); }
  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;

  // Releases any store, sets frameCount and creates a store of `frames` frames, on disk when
  // `useDiskStore` is set.
  void ReplaceStore(int32_t frames);
  // Releases the store if there is one.
  void ReleaseStore();

  std::unique_ptr<FrameStore> store;
  int32_t frameCount = 0;
  int32_t samplesPerTick = 0;  // of the frames: the tables' when computed, a GS file's when read
  bool useDiskStore = false;   // copied from the job when the state is created
};

}  // namespace tono
