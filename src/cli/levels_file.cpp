// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/levels_file.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "base/note_vocabulary.h"

namespace tono::cli {
namespace {

// There is no '\n' here because a file's text is already split at it. '\r' counts, so the end of a
// CRLF line is trimmed away.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The tokens are views into the text behind `line`, which must outlive them.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

std::string LevelRangeText() {
  return "outside " + std::to_string(kLevel.minimum) + " to " + std::to_string(kLevel.maximum);
}

// Reads a level; on failure returns the message.
std::string ParseLevel(std::string_view text, int32_t& level) {
  // `level` is written even when the range check below rejects it (1200 is stored, then refused),
  // so callers pass a scratch value and use it only after an empty message.
  if (!ParseInteger(text, level)) return "level '" + std::string(text) + "' is not a whole number";
  if (!kLevel.Contains(level)) return "level " + std::string(text) + " is " + LevelRangeText();
  return "";
}

struct Line {
  int number;
  std::vector<std::string_view> tokens;
};

std::string ApplyList(const std::vector<Line>& lines, int32_t (&levels)[kNoteCount]) {
  int32_t read[kNoteCount];
  int count = 0;
  for (const Line& line : lines) {
    for (std::string_view token : line.tokens) {
      // Tested before the parse, because `read[count]` would lie past the array: with 84 notes,
      // the 85th number stops here and its line is named.
      if (count == kNoteCount) {
        return "line " + std::to_string(line.number) + ": more than " + std::to_string(kNoteCount) +
               " levels";
      }
      const std::string problem = ParseLevel(token, read[count]);
      if (!problem.empty()) return "line " + std::to_string(line.number) + ": " + problem;
      ++count;
    }
  }
  if (count != kNoteCount) {
    return "holds " + std::to_string(count) + " levels; a list needs " +
           std::to_string(kNoteCount) + " (or give NOTE LEVEL lines)";
  }
  // Only a complete list reaches `levels`; each earlier return leaves it untouched.
  std::memcpy(levels, read, sizeof read);
  return "";
}

std::string ApplyPairs(const std::vector<Line>& lines, int32_t (&levels)[kNoteCount]) {
  int32_t read[kNoteCount];
  // Starts from the current levels, so that notes the file leaves out go back unchanged in the
  // final copy.
  std::memcpy(read, levels, sizeof read);
  int givenOnLine[kNoteCount] = {};
  for (const Line& line : lines) {
    const std::string where = "line " + std::to_string(line.number) + ": ";
    const std::size_t n = line.tokens.size();
    // "A 1 500" is a note as the equalizer names it: the names here are one word.
    if (n == 3 && !NoteIndexFromName(line.tokens[0])) {
      return where + std::string(line.tokens[0]) + " " + std::string(line.tokens[1]) + ": " +
             UnknownNoteText();
    }
    if (n != 2) return where + "expected NOTE LEVEL";
    const std::string noteText(line.tokens[0]);
    const std::optional<int> found = NoteIndexFromName(noteText);
    if (!found) return where + noteText + ": " + UnknownNoteText();
    const int note = *found;
    // Line numbers start at 1, so 0 means not given yet. The index is compared, not the text: "A4"
    // and "69" are both index 45, so the second of them is refused.
    if (givenOnLine[note] != 0) {
      return where + "note '" + noteText + "' was already given on line " +
             std::to_string(givenOnLine[note]);
    }
    givenOnLine[note] = line.number;
    const std::string problem = ParseLevel(line.tokens[1], read[note]);
    if (!problem.empty()) return where + problem;
  }
  std::memcpy(levels, read, sizeof read);
  return "";
}

}  // namespace

bool ParseInteger(std::string_view text, int32_t& value) {
  // std::from_chars takes a '-' but no '+', so a leading one is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // Both tests are needed: "12x" parses as 12 but stops before `end`, and a number too large for
  // 32 bits gives an error code.
  return error == std::errc() && ptr == end;
}

std::string UnknownNoteText() {
  return "unknown note name; use " + ScientificNoteName(0) + ".." +
         ScientificNoteName(kNoteCount - 1) + " (A4 = 440 Hz) or a MIDI key " +
         std::to_string(kFirstMidiKey) + ".." + std::to_string(kFirstMidiKey + kNoteCount - 1);
}

std::string ApplyLevelsText(std::string_view text, int32_t (&levels)[kNoteCount]) {
  // Editors on some systems start a UTF-8 file with a byte-order mark: it is no part of the text.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  std::vector<Line> lines;
  bool onlyNumbers = true;
  bool allPairs = true;
  int number = 0;
  while (!text.empty()) {
    // On a last line without '\n', `end` is npos: substr() takes all that is left and the text is
    // then emptied, which ends the loop.
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines and comments count too, so that messages give the number an editor shows.
    ++number;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    Line entry{number, Tokens(line)};
    int32_t ignored = 0;
    // A number such as 1200 still counts as one here; its range is checked later by ParseLevel(),
    // where the message can name the line.
    for (std::string_view token : entry.tokens)
      onlyNumbers = onlyNumbers && ParseInteger(token, ignored);
    allPairs = allPairs && entry.tokens.size() == 2;
    lines.push_back(std::move(entry));
  }
  if (lines.empty()) return "holds no levels";
  // Names make it a file of pairs; so do numbers that come two to a line.
  if (onlyNumbers && !allPairs) return ApplyList(lines, levels);
  // Numbers two to a line are keys and levels: "69 500" sets note index 45 to 500. A stray word in
  // a list leads here too, and the first line that fails as a pair is reported.
  return ApplyPairs(lines, levels);
}

std::string ApplyLevelAssignment(std::string_view text, int32_t (&levels)[kNoteCount]) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos)
    return "expected NOTE=LEVEL, got '" + std::string(text) + "'";
  const std::string_view noteText = text.substr(0, equals);
  const std::optional<int> note = NoteIndexFromName(Trim(noteText));
  if (!note) return UnknownNoteText();
  int32_t level = 0;
  // Parsed into a local, so a refused level never reaches `levels`. Blanks around either side are
  // dropped: "A4 = 500" sets index 45 to 500.
  const std::string problem = ParseLevel(Trim(text.substr(equals + 1)), level);
  if (!problem.empty()) return problem;
  levels[*note] = level;
  return "";
}

}  // namespace tono::cli
