// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console.h"

#include <algorithm>
#include <cstdio>

namespace tono::cli {
namespace {

// Writes messages and a one-line progress bar to standard error so that they do not run into each
// other. The mutex guards the stream together with shownWidth_ and shownText_, which record the
// bar now on the line; a message first wipes that bar, and the next ShowProgress draws it again.
constexpr int kBarWidth = 30;
constexpr int kPercent = 100;

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; a line feed becomes "\x0A".
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Console::ProgressText(double fraction, int filesDone, int files) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string text = "[";
  // At 0.5 `filled` is 15: 15 "=", a ">" and 14 blanks. At 1.0 no cell equals `filled`, so the ">"
  // disappears.
  for (int i = 0; i < kBarWidth; ++i) text += i < filled ? '=' : i == filled ? '>' : ' ';
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "] %3d%%", static_cast<int>(fraction * kPercent));
  text += numbers;
  if (files > 1) {
    std::snprintf(numbers, sizeof numbers, "  %d/%d files", filesDone, files);
    text += numbers;
  }
  return text;
}

// The caller must hold mutex_.
void Console::ClearLocked() {
  if (shownWidth_ == 0) return;
  // Blanks rather than terminal codes: the bar may also go to a log file (--progress always).
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth_), "");
  shownWidth_ = 0;
  shownText_.clear();
}

void Console::Message(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void Console::ShowProgress(double fraction, int filesDone, int files) {
  if (!progressBar_) return;
  const std::string text = ProgressText(fraction, filesDone, files);
  std::lock_guard<std::mutex> lock(mutex_);
  if (text == shownText_) return;
  std::fprintf(stderr, "\r%s", text.c_str());
  // A shorter text than the last leaves no remnant of it.
  if (text.size() < shownWidth_) {
    std::fprintf(stderr, "%*s\r%s", static_cast<int>(shownWidth_ - text.size()), "", text.c_str());
  }
  std::fflush(stderr);
  // Keeps the widest text so far, so that ClearLocked blanks enough columns.
  shownWidth_ = std::max(shownWidth_, text.size());
  shownText_ = text;
}

void Console::FinishProgress(double fraction, int filesDone, int files) {
  if (!progressBar_) return;
  // Called before the lock is taken, because ShowProgress locks the same non-recursive mutex.
  ShowProgress(fraction, filesDone, files);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  shownWidth_ = 0;
  shownText_.clear();
}

void Console::HideProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::fflush(stderr);
}

}  // namespace tono::cli
