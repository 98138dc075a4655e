// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/path_parts.h"

#include <gtest/gtest.h>

namespace tono::ui {
namespace {

// Splits a table of paths and compares the three parts; in every row they join to the path again,
// as the folder keeps its slash and the extension its dot.
struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
  const char* extension;
};

// The last dot of the name starts the extension: "out.tar.gz" gives ".gz", while a dot in a folder
// does not count.
TEST(SplitPath, FolderNameAndExtension) {
  const SplitCase cases[] = {
      {"/snd/take1.WAV", "/snd/", "take1", ".WAV"},
      {"/a/b/song.wav", "/a/b/", "song", ".wav"},
      {"song", "", "song", ""},
      {"/m/out.tar.gz", "/m/", "out.tar", ".gz"},
      {"/m/end.", "/m/", "end", "."},
      {"/dotted.dir/plain", "/dotted.dir/", "plain", ""},
      // A hidden file's leading dot belongs to its name.
      {"/m/.hidden", "/m/", ".hidden", ""},
      {"/m/.hidden.wav", "/m/", ".hidden", ".wav"},
      {"/m/", "/m/", "", ""},
      {"", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

}  // namespace
}  // namespace tono::ui
