// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the folders under src/: every quoted #include names a folder that its own folder
// may use, and none reaches into another folder's internal headers. The build cannot hold this
// by itself: the engine is one library, and CMake accepts cycles between static libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tono {
namespace {

namespace fs = std::filesystem;

// Each folder of src/ and the folders it may include, its own aside. The engine's layers come
// first, each over those before it; the programs and the windowing layer follow.
const std::map<std::string, std::set<std::string>>& Layers() {
  static const std::map<std::string, std::set<std::string>> layers = [] {
    const std::vector<std::string> engine = {"base", "parallel",       "audio", "analysis",
                                             "refined", "midi", "spectrum_files", "job"};
    std::map<std::string, std::set<std::string>> table;
    table["base"] = {};
    table["parallel"] = {"base"};
    table["audio"] = {"base", "parallel"};
    table["analysis"] = {"base", "parallel", "audio"};
    // The refined note analysis stands beside the classic one and borrows its vocabulary.
    table["refined"] = {"base", "parallel", "audio", "analysis"};
    // The MIDI side and the spectrum files stand beside each other over the analyses; the
    // MIDI side takes the notes of any analysis in the analysis layer's own note type.
    table["midi"] = {"base", "parallel", "audio", "analysis"};
    table["spectrum_files"] = {"base", "parallel", "audio", "analysis"};
    table["job"] = {"base", "parallel", "audio", "analysis", "refined", "midi", "spectrum_files"};
    // Adapters to third-party libraries stand beside the engine, over it: the decoding input
    // and the piano-roll pictures (cairo), which the command line uses.
    table["decode"] = {engine.begin(), engine.end()};
    table["piano_roll"] = {engine.begin(), engine.end()};
    table["cli"] = {engine.begin(), engine.end()};
    table["cli"].insert({"decode", "piano_roll"});
    table["vamp"] = {engine.begin(), engine.end()};
    table["vamp"].insert("decode");
    table["platform"] = {};
    table["ui"] = {engine.begin(), engine.end()};
    table["ui"].insert("platform");
    return table;
  }();
  return layers;
}

// Headers that only their own folder includes: the parts behind a folder's front headers.
const std::set<std::string>& InternalHeaders() {
  static const std::set<std::string> internals = {
      "audio/sample_conversion.h",    "audio/wav_read_failure.h",
      "analysis/spectrum_block.h",    "analysis/spectrum_frame.h",
      "analysis/spectrum_kernel_tables.h",
      "analysis/spectrum_kernels.h",  "analysis/spectrum_passes.h",
      "midi/event_order.h",           "platform/host_widget.h",
      "platform/internal.h",
  };
  return internals;
}

struct SourceFile {
  std::string path;  // below src/, e.g. "analysis/spectrum.cpp"
  std::string text;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Joined(const std::set<std::string>& names) {
  if (names.empty()) return "nothing";
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// One line per include that breaks the order, "file:line includes header: why".
std::vector<std::string> WrongIncludes(const std::vector<SourceFile>& files) {
  std::vector<std::string> wrong;
  for (const SourceFile& file : files) {
    const std::string folder = FolderOf(file.path);
    const auto layer = Layers().find(folder);
    if (layer == Layers().end()) {
      wrong.push_back(file.path + ": src/" + folder +
                      " has no place in the order: add it to Layers() in "
                      "tests/layout/include_order_test.cpp");
      continue;
    }
    std::istringstream lines(file.text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
      const std::size_t word = line.find_first_not_of(" \t", start + 1);
      if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
      const std::size_t open = line.find_first_not_of(" \t", word + 7);
      // <...>: the standard or a system library.
      if (open == std::string::npos || line[open] != '"') continue;
      const std::size_t close = line.find('"', open + 1);
      const std::string header = line.substr(open + 1, close - open - 1);
      const std::string where = file.path + ":" + std::to_string(number) + " includes " + header;
      const std::string target = FolderOf(header);
      if (target.empty() || header.find("..") != std::string::npos) {
        wrong.push_back(where + ": name the header from src/, its folder first");
      } else if (header.size() >= 4 && header.compare(header.size() - 4, 4, ".cpp") == 0) {
        wrong.push_back(where + ": a source file is compiled, not included");
      } else if (target != folder && layer->second.count(target) == 0) {
        wrong.push_back(where + ": " + folder + " may include only " + Joined(layer->second));
      } else if (target != folder && InternalHeaders().count(header) != 0) {
        wrong.push_back(where + ": the header is internal to " + target);
      }
    }
  }
  return wrong;
}

std::vector<SourceFile> ReadTree(const fs::path& root) {
  std::vector<SourceFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({fs::relative(entry.path(), root).generic_string(), text.str()});
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

TEST(IncludeOrder, EveryIncludeUnderSrcFollowsTheOrder) {
  const std::vector<SourceFile> files = ReadTree(fs::path(TONOSCRIBE_SOURCE_DIR) / "src");
  ASSERT_GT(files.size(), 50u) << "the tree was not found";
  std::string report;
  for (const std::string& line : WrongIncludes(files)) report += line + "\n";
  EXPECT_EQ(report, "");
}

TEST(IncludeOrder, EachKindOfWrongIncludeIsFound) {
  struct Case {
    SourceFile file;
    std::string expected;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{"analysis/spectrum.cpp",
        "#include \"base/byte_buffer.h\"\n#include <vector>  // \"job/x.h\"\n"},
       ""},
      {{"analysis/spectrum.cpp", "#include \"analysis/spectrum_kernels.h\"\n"}, ""},
      {{"ui/main.cpp", "#include \"platform/platform.h\"\n"}, ""},
      {{"analysis/spectrum.cpp", "#include \"base/a.h\"\n#include \"job/conversion_job.h\"\n"},
       "analysis/spectrum.cpp:2 includes job/conversion_job.h: analysis may include only "
       "audio, base, parallel"},
      {{"base/byte_buffer.cpp", "  #  include \"parallel/worker_team.h\"  // indented\n"},
       "base/byte_buffer.cpp:1 includes parallel/worker_team.h: base may include only nothing"},
      {{"spectrum_files/gs_file.cpp", "#include \"midi/mid_ev.h\"\n"},
       "spectrum_files/gs_file.cpp:1 includes midi/mid_ev.h: spectrum_files may include only "
       "analysis, audio, base, parallel"},
      {{"midi/note_voices.h", "#include \"refined/refined_analysis.h\"\n"},
       "midi/note_voices.h:1 includes refined/refined_analysis.h: midi may include only "
       "analysis, audio, base, parallel"},
      {{"platform/gdi.cpp", "#include \"base/job_settings.h\"\n"},
       "platform/gdi.cpp:1 includes base/job_settings.h: platform may include only nothing"},
      {{"job/pipeline.cpp", "#include \"ui/program_job.h\"\n"},
       "job/pipeline.cpp:1 includes ui/program_job.h: job may include only analysis, audio, "
       "base, midi, parallel, refined, spectrum_files"},
      {{"job/pipeline.cpp", "#include \"analysis/spectrum_passes.h\"\n"},
       "job/pipeline.cpp:1 includes analysis/spectrum_passes.h: the header is internal to "
       "analysis"},
      {{"ui/main.cpp", "#include \"platform/internal.h\"\n"},
       "ui/main.cpp:1 includes platform/internal.h: the header is internal to platform"},
      {{"midi/midi_file.cpp", "#include \"midi_file.h\"\n"},
       "midi/midi_file.cpp:1 includes midi_file.h: name the header from src/, its folder first"},
      {{"midi/midi_file.cpp", "#include \"midi/../job/conversion_job.h\"\n"},
       "midi/midi_file.cpp:1 includes midi/../job/conversion_job.h: name the header from src/, "
       "its folder first"},
      {{"midi/midi_file.cpp", "#include \"midi/mid_ev.cpp\"\n"},
       "midi/midi_file.cpp:1 includes midi/mid_ev.cpp: a source file is compiled, not included"},
      {{"sound/reader.cpp", "#include \"base/byte_buffer.h\"\n"},
       "sound/reader.cpp: src/sound has no place in the order: add it to Layers() in "
       "tests/layout/include_order_test.cpp"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = WrongIncludes({c.file});
    const std::vector<std::string> expected =
        c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
    EXPECT_EQ(found, expected) << c.file.path << ": " << c.file.text;
  }
}

}  // namespace
}  // namespace tono
