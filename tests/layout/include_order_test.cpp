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

// The layer table has one home, the table "Folder | May include besides itself" of
// ARCHITECTURE.md: each row names folders in backticks and the folders they may include (or
// "nothing"). Read here, so that the rule the test holds is the one the document states.
using LayerTable = std::map<std::string, std::set<std::string>>;

std::vector<std::string> BacktickedNames(const std::string& cell) {
  std::vector<std::string> names;
  for (std::size_t open = cell.find('`'); open != std::string::npos;
       open = cell.find('`', open + 1)) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    names.push_back(cell.substr(open + 1, close - open - 1));
    open = close;
  }
  return names;
}

// The table of `markdown`; empty when it has none.
LayerTable ParseLayerTable(const std::string& markdown) {
  LayerTable table;
  std::istringstream lines(markdown);
  std::string line;
  while (std::getline(lines, line) &&
         line.rfind("| Folder | May include besides itself |", 0) != 0) {
  }
  std::getline(lines, line);  // |---|---|
  while (std::getline(lines, line) && line.rfind("|", 0) == 0) {
    const std::size_t middle = line.find('|', 1);
    const std::string folders = line.substr(1, middle - 1);
    const std::string allowed = line.substr(middle + 1);
    const std::vector<std::string> names = BacktickedNames(allowed);
    for (const std::string& folder : BacktickedNames(folders)) {
      table[folder].insert(names.begin(), names.end());
    }
  }
  return table;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const LayerTable& Layers() {
  static const LayerTable layers =
      ParseLayerTable(ReadText(fs::path(TONOSCRIBE_SOURCE_DIR) / "ARCHITECTURE.md"));
  return layers;
}

// Headers that only their own folder includes: the parts behind a folder's front headers.
const std::set<std::string>& InternalHeaders() {
  static const std::set<std::string> internals = {
      "audio/sample_conversion.h",   "audio/wav_read_failure.h",
      "analysis/spectrum_block.h",   "analysis/spectrum_kernel_tables.h",
      "analysis/spectrum_kernels.h", "analysis/spectrum_passes.h",
      "midi/event_order.h",          "platform/host_widget.h",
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

struct Include {
  int line;
  std::string header;  // as written between the quotes
};

// The quoted includes of `text`; <...> names the standard or a system library.
std::vector<Include> QuotedIncludes(const std::string& text) {
  std::vector<Include> includes;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
    const std::size_t word = line.find_first_not_of(" \t", start + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
    const std::size_t open = line.find_first_not_of(" \t", word + 7);
    if (open == std::string::npos || line[open] != '"') continue;
    const std::size_t close = line.find('"', open + 1);
    includes.push_back({number, line.substr(open + 1, close - open - 1)});
  }
  return includes;
}

bool IsHeader(const std::string& path) {
  return path.size() >= 2 && path.compare(path.size() - 2, 2, ".h") == 0;
}

// One line per public header that reaches an internal one, directly or through other headers:
// "header: a public header reaches the internal one (header -> ... -> internal)". Whoever
// includes a public header gets all that it includes, so its folder's parts would be in use
// elsewhere after all.
std::vector<std::string> LeakingHeaders(const std::vector<SourceFile>& files) {
  std::map<std::string, std::vector<std::string>> includes;
  for (const SourceFile& file : files) {
    for (const Include& include : QuotedIncludes(file.text)) {
      includes[file.path].push_back(include.header);
    }
  }
  std::vector<std::string> wrong;
  for (const SourceFile& file : files) {
    if (!IsHeader(file.path) || InternalHeaders().count(file.path) != 0) continue;
    // Breadth first, so that the chain shown is a shortest one.
    std::map<std::string, std::string> reachedFrom{{file.path, ""}};
    std::vector<std::string> queue{file.path};
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const std::string current = queue[next];
      for (const std::string& header : includes[current]) {
        if (!reachedFrom.emplace(header, current).second) continue;
        if (InternalHeaders().count(header) == 0) {
          queue.push_back(header);
          continue;
        }
        std::string chain = header;
        for (std::string at = current; !at.empty(); at = reachedFrom[at])
          chain = at + " -> " + chain;
        wrong.push_back(file.path + ": a public header reaches the internal " + header + " (" +
                        chain + ")");
      }
    }
  }
  return wrong;
}

// One line per include that breaks the order, "file:line includes header: why", then the
// public headers that reach internal ones.
std::vector<std::string> WrongIncludes(const std::vector<SourceFile>& files) {
  std::vector<std::string> wrong;
  for (const SourceFile& file : files) {
    const std::string folder = FolderOf(file.path);
    const auto layer = Layers().find(folder);
    if (layer == Layers().end()) {
      wrong.push_back(file.path + ": src/" + folder +
                      " has no place in the order: add it to the layer table of ARCHITECTURE.md");
      continue;
    }
    for (const Include& include : QuotedIncludes(file.text)) {
      const std::string& header = include.header;
      const std::string where =
          file.path + ":" + std::to_string(include.line) + " includes " + header;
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
  for (const std::string& line : LeakingHeaders(files)) wrong.push_back(line);
  return wrong;
}

std::vector<SourceFile> ReadTree(const fs::path& root) {
  std::vector<SourceFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    files.push_back({fs::relative(entry.path(), root).generic_string(), ReadText(entry.path())});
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
       "base, beats, midi, parallel, refined, spectrum_files"},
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
       "sound/reader.cpp: src/sound has no place in the order: add it to the layer table of "
       "ARCHITECTURE.md"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> found = WrongIncludes({c.file});
    const std::vector<std::string> expected =
        c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
    EXPECT_EQ(found, expected) << c.file.path << ": " << c.file.text;
  }
}

TEST(IncludeOrder, APublicHeaderThatReachesAnInternalOneIsFound) {
  // frame_store.h is public; through a public header of its own folder it would hand the
  // spectrum's passes to every folder that includes it.
  const std::vector<SourceFile> files = {
      {"analysis/frame_store.h", "#include \"analysis/frame_parts.h\"\n"},
      {"analysis/frame_parts.h",
       "#include \"base/byte_buffer.h\"\n"
       "#include \"analysis/spectrum_passes.h\"\n"},
      {"analysis/spectrum_passes.h", "#include \"analysis/spectrum_block.h\"\n"},
      {"analysis/spectrum.cpp", "#include \"analysis/spectrum_passes.h\"\n"},
      {"midi/note_extraction.cpp", "#include \"analysis/frame_store.h\"\n"},
  };
  EXPECT_EQ(WrongIncludes(files),
            (std::vector<std::string>{
                "analysis/frame_store.h: a public header reaches the internal "
                "analysis/spectrum_passes.h (analysis/frame_store.h -> analysis/frame_parts.h -> "
                "analysis/spectrum_passes.h)",
                "analysis/frame_parts.h: a public header reaches the internal "
                "analysis/spectrum_passes.h (analysis/frame_parts.h -> "
                "analysis/spectrum_passes.h)",
            }));
}

// The layer table is read from ARCHITECTURE.md; the README's layout table names the same folders.
TEST(IncludeOrder, TheLayerTableNamesEveryFolderAndTheReadmeDescribesEach) {
  const fs::path root(TONOSCRIBE_SOURCE_DIR);
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "src")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::set<std::string> inTable;
  for (const auto& [folder, allowed] : Layers()) {
    inTable.insert(folder);
    for (const std::string& name : allowed) {
      EXPECT_EQ(Layers().count(name), 1u) << folder << " may include " << name << ", not a row";
    }
  }
  EXPECT_EQ(inTable, folders);
  const std::string readme = ReadText(root / "README.md");
  for (const std::string& folder : folders) {
    EXPECT_NE(readme.find("| `src/" + folder + "/` |"), std::string::npos)
        << "README.md's layout table has no row for src/" << folder;
  }
  EXPECT_EQ(ParseLayerTable("| Folder | May include besides itself |\n|---|---|\n"
                            "| `a`, `b` | nothing |\n| `c` | `a`, `b` |\n\nafter\n"),
            (LayerTable{{"a", {}}, {"b", {}}, {"c", {"a", "b"}}}));
}

}  // namespace
}  // namespace tono
