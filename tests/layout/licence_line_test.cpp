// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the sources, tests, benchmarks, fuzz targets and scripts states its licence in
// its first three lines, so that a file copied out of the tree still says under what terms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tono {
namespace {

namespace fs = std::filesystem;

const std::string kLicenceLine = "SPDX-License-Identifier: GPL-3.0-or-later";

// Whether one of the first three lines of `path` carries the licence line.
bool StatesLicence(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  for (int i = 0; i < 3 && std::getline(in, line); ++i) {
    if (line.find(kLicenceLine) != std::string::npos) return true;
  }
  return false;
}

// Files that cannot carry a comment: the fuzzers' inputs are replayed byte for byte, and sound,
// MIDI files and pictures (the example's, made by ./run-example) are binary: a NUL byte early on.
bool IsRawInput(const fs::path& root, const fs::path& relative) {
  if (relative.generic_string().rfind("fuzz/regressions/", 0) == 0) return true;
  std::ifstream in(root / relative, std::ios::binary);
  char head[4096];
  in.read(head, sizeof head);
  return std::string(head, static_cast<std::size_t>(in.gcount())).find('\0') != std::string::npos;
}

TEST(LicenceLine, EveryFileStatesItInItsFirstLines) {
  const fs::path root(TONOSCRIBE_SOURCE_DIR);
  std::vector<std::string> missing;
  int checked = 0;
  for (const char* folder : {"src", "tests", "bench", "fuzz", "scripts", "examples"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), root);
      if (IsRawInput(root, relative)) continue;
      ++checked;
      if (!StatesLicence(entry.path())) missing.push_back(relative.generic_string());
    }
  }
  for (const char* file : {"CMakeLists.txt", "run-tests", "run-example", ".ci/run"}) {
    ++checked;
    if (!StatesLicence(root / file)) missing.push_back(file);
  }
  EXPECT_GT(checked, 0);
  for (const std::string& path : missing) ADD_FAILURE() << path << " lacks \"" << kLicenceLine << "\"";
}

TEST(LicenceLine, LicenceTextIsThere) {
  std::ifstream in(fs::path(TONOSCRIBE_SOURCE_DIR) / "LICENSE");
  std::string first;
  ASSERT_TRUE(std::getline(in, first));
  EXPECT_NE(first.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos) << first;
  std::string second;
  ASSERT_TRUE(std::getline(in, second));
  EXPECT_NE(second.find("Version 3"), std::string::npos) << second;
}

}  // namespace
}  // namespace tono
