// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/output_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/job_abort.h"

namespace tono {
namespace {

namespace fs = std::filesystem;

// A name beside the target that no other writer picks: hidden, with a random part.
std::string TemporaryNameFor(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%08llx%04x.part",
                static_cast<unsigned long long>(random() & 0xFFFFFFFFull),
                counter.fetch_add(1) & 0xFFFF);
  std::string hidden = ".";
  hidden.append(target.filename().string()).append(suffix);
  fs::path name = target.parent_path() / hidden;
  return name.string();
}

}  // namespace

OutputFile::OutputFile(const char* targetPath, const char* what)
    : target_(targetPath), what_(what) {
  std::error_code error;
  const fs::file_status status = fs::status(target_, error);
  if (target_.empty() || fs::is_directory(status)) Fail();
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr) Fail();
    return;
  }
  // Exclusive creation ("x") never opens a file that someone else made meanwhile, and gives
  // the new file the permissions of a plain create.
  for (int attempt = 0; attempt < 16 && file_ == nullptr; ++attempt) {
    temporary_ = TemporaryNameFor(fs::path(target_));
    file_ = std::fopen(temporary_.c_str(), "wbx");
  }
  if (file_ == nullptr) {
    temporary_.clear();
    Fail();
  }
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  if (count != 0 && std::fwrite(bytes, 1, count, file_) != count) Fail();
}

void OutputFile::Commit() {
  const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) Fail();
  if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) Fail();
  committed_ = true;
}

void OutputFile::Fail() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  std::string text = "Can't write ";
  text.append(what_).append(" ").append(target_).append(".");
  JobFail(text);
}

}  // namespace tono
