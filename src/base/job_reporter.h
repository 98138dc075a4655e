// SPDX-License-Identifier: GPL-3.0-or-later
// What a job tells the person who started it. The engine never shows a window: the desktop
// program implements this with message boxes, the command line with standard error.
#pragma once

#include <cstdio>

namespace tono {

class JobReporter {
 public:
  virtual ~JobReporter() = default;

  // The job failed with `text` (the desktop program's "Processing Error" box). Called after
  // the job's state is released; the worker waits until this returns.
  virtual void JobFailed(const char* text) = 0;
  // The job finished ("Processing finished" in a box captioned "Finished").
  virtual void JobFinished() = 0;
  // The job goes on but did not find what a user expects (a MIDI file without notes): one
  // sentence without a line end. Discarded unless a front end shows it.
  virtual void JobWarning(const char* /*text*/) {}
  // Trace hooks: step-completion texts and detail texts (settings, storage kind, a "+" per
  // second of sound). They discard their text unless a front end wants to show it.
  virtual void LogStep(const char* /*text*/) {}
  virtual void LogDetail(const char* /*text*/) {}
  // The WAV file's information line ("WAV name:... Length: ...", with its line end), a data
  // line: on standard output unless the front end puts it elsewhere.
  virtual void WavInformation(const char* line) { std::fputs(line, stdout); }
  // What a job found for the score ("Score: tempo ... key A minor (found)", with its line end),
  // when it was asked to find the tempo or the key: a data line like the WAV information.
  virtual void ScoreInformation(const char* line) { WavInformation(line); }
};

// A reporter that says nothing, not even the WAV file's information line: for callers that read
// the outcome from RunJob's result.
class SilentReporter : public JobReporter {
 public:
  void JobFailed(const char*) override {}
  void JobFinished() override {}
  void WavInformation(const char*) override {}
};

}  // namespace tono
