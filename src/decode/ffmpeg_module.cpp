// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/ffmpeg_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace tono {
namespace {

namespace fs = std::filesystem;

struct LoadedModule {
  const FfmpegModule* module = nullptr;
  std::string problem;
};

// The file of the program (or library) that this code is part of.
fs::path OwnFile() {
  Dl_info info{};
  std::error_code error;
  if (dladdr(reinterpret_cast<void*>(&LoadFfmpegModule), &info) != 0 && info.dli_fname != nullptr &&
      fs::path(info.dli_fname).is_absolute()) {
    return fs::canonical(info.dli_fname, error);
  }
  // The main program's own name is not always a full path.
  return fs::canonical("/proc/self/exe", error);
}

// A program of the build tree takes the module built beside it; an installed one the module
// that the install put in its library folder, found from the program's own folder (wherever the
// install went) or else at the prefix the build was configured with.
std::vector<std::string> ModulePaths() {
  std::vector<std::string> paths;
  const fs::path own = OwnFile();
  std::error_code error;
  const fs::path buildTree = fs::canonical(TONOSCRIBE_BUILD_TREE, error);
  const std::string tree = buildTree.string() + "/";
  if (!error && own.string().compare(0, tree.size(), tree) == 0) {
    paths.push_back(TONOSCRIBE_FFMPEG_MODULE_BUILT);
  }
  if (!own.empty()) {
    paths.push_back((own.parent_path() / TONOSCRIBE_FFMPEG_MODULE_FROM_PROGRAMS).string());
  }
  paths.push_back(TONOSCRIBE_FFMPEG_MODULE_INSTALLED);
  return paths;
}

LoadedModule Load() {
  LoadedModule loaded;
  for (const std::string& path : ModulePaths()) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      loaded.problem = reason != nullptr ? reason : path + ": cannot be opened";
      continue;
    }
    using Entry = const FfmpegModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kFfmpegModuleEntry));
    if (entry == nullptr) {
      loaded.problem = path + " has no " + kFfmpegModuleEntry;
      dlclose(handle);
      continue;
    }
    loaded.module = entry();  // the module stays loaded: its decoders may live until the end
    loaded.problem.clear();
    return loaded;
  }
  loaded.problem = "FFmpeg's decoder cannot be loaded (" + loaded.problem + ")";
  return loaded;
}

}  // namespace

const FfmpegModule* LoadFfmpegModule(std::string& problem) {
  static const LoadedModule loaded = Load();
  if (loaded.module == nullptr) problem = loaded.problem;
  return loaded.module;
}

}  // namespace tono
