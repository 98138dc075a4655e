// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting a path into its folder, file name and extension.
#pragma once

#include <string>
#include <string_view>

namespace tono::ui {

struct PathParts {
  std::string folder;     // everything up to and including the last '/'; may be empty
  std::string name;       // the file name without its extension
  std::string extension;  // from the name's last '.' on ("" if none)
};

// A leading dot starts a hidden file's name, not an extension: ".take" has no extension.
PathParts SplitPath(std::string_view path);

}  // namespace tono::ui
