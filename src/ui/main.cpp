// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe: the desktop program that converts a WAV recording to a MIDI file.
#include "platform/program.h"
#include "ui/program.h"
#include "ui/program_job.h"

int main(int argc, char** argv) {
  // The job exists, with its default timing, before any window does.
  tono::ProgramJob();
  return tono::platform::RunWinMain(argc, argv, tono::ui::ProgramWinMain);
}
