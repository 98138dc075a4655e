// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of --help: option descriptions wrapped at word boundaries so that every line of the
// help fits a terminal of kHelpWidth columns.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tono::cli {

inline constexpr std::size_t kHelpWidth = 80;

// `text` broken at spaces into lines of at most `width` characters, joined by '\n'; a word
// longer than `width` stands on a line of its own. Line breaks already in `text` are kept.
std::string WrapWords(std::string_view text, std::size_t width);

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_option_desc(const CLI::Option* option) const override;
};

}  // namespace tono::cli
