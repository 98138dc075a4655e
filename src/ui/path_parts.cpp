// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/path_parts.h"

namespace tono::ui {

// Cuts at the last '/' and then at the last '.' after it, so folder, name and extension joined
// again give the whole path.
PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const std::size_t slash = path.rfind('/');
  const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.folder = path.substr(0, fileStart);
  // The dot is searched for only here, so "a.b/take" has no extension.
  const std::string_view file = path.substr(fileStart);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}

}  // namespace tono::ui
