// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help_formatter.h"

namespace tono::cli {
namespace {

// The left column holds the option's names; the description starts after it.
constexpr std::size_t kNameColumn = 30;

}  // namespace

std::string WrapWords(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t lineLength = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string_view word = text.substr(start, end - start);
    // Two spaces in a row give an empty word, so a run of spaces shrinks to one.
    if (!word.empty()) {
      // The added 1 is the space that would join the word. At width 5, "ab cd" fits (2 + 1 + 2 =
      // 5), but "ef" after it would need 8 and starts a new line. The first word of a line is not
      // tested, which lets one longer than `width` through whole.
      if (lineLength > 0 && lineLength + 1 + word.size() > width) {
        out += '\n';
        lineLength = 0;
      } else if (lineLength > 0) {
        out += ' ';
        ++lineLength;
      }
      out += word;
      lineLength += word.size();
    }
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      lineLength = 0;
    }
    start = end + 1;
  }
  return out;
}

HelpFormatter::HelpFormatter() {
  column_width(kNameColumn);
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  return WrapWords(CLI::Formatter::make_option_desc(option), kHelpWidth - kNameColumn);
}

}  // namespace tono::cli
