// SPDX-License-Identifier: GPL-3.0-or-later
// Standard error of tonoscribe-cli, shared by every job: whole message lines, and a progress bar
// kept on the last line, which each message clears first and the next update draws again.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tono::cli {

// `text` as a message may show it: each control character (a byte below 32, or 127) as \xNN,
// so that a name or a line that holds one cannot garble the terminal or hide in the message.
std::string Printable(std::string_view text);

class Console {
 public:
  explicit Console(bool progressBar) : progressBar_(progressBar) {}

  // Writes `line` and a line end.
  void Message(const std::string& line);
  // Draws the bar for `fraction` (0 to 1) of the work; `filesDone` of `files` are finished.
  void ShowProgress(double fraction, int filesDone, int files);
  // Draws the bar a last time and ends its line, so that it stays on the screen.
  void FinishProgress(double fraction, int filesDone, int files);
  // Clears the bar until the next ShowProgress, so that a line that another stream writes to
  // the same terminal starts at its left edge.
  void HideProgress();

  // The text of the bar, e.g. "[=======>        ]  45%  3/10 files".
  static std::string ProgressText(double fraction, int filesDone, int files);

 private:
  void ClearLocked();

  std::mutex mutex_;
  const bool progressBar_;
  std::size_t shownWidth_ = 0;  // characters of the bar on the screen, 0 when none
  std::string shownText_;
};

}  // namespace tono::cli
