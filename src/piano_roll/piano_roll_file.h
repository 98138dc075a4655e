// SPDX-License-Identifier: GPL-3.0-or-later
// The job's result sink that writes a piano roll: the command line gives one to a job whose
// picture was asked for.
#pragma once

#include <string>

#include "job/job_results.h"

namespace tono::roll {

class PianoRollFile final : public JobResultSink {
 public:
  // A picture of the recording or spectrum named `name` (its file name: the title's first
  // word), written to `path`, .png or .svg.
  PianoRollFile(std::string path, std::string name);

  int32_t MaxLevelFrames() const override;
  void TakeResults(const JobResults& results) override;

 private:
  std::string path_;
  std::string name_;
};

}  // namespace tono::roll
