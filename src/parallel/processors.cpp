// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <thread>

namespace tono {
namespace {

constexpr const char* kCgroupRoot = "/sys/fs/cgroup";
constexpr const char* kOwnCgroupFile = "/proc/self/cgroup";

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CPUs the kernel lets this thread run on; the machine's count where that cannot be read.
int32_t AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
}

// The cgroup v2 path of this process: the "0::PATH" line of /proc/self/cgroup.
std::string OwnCgroup() {
  const std::string text = ReadSmallFile(kOwnCgroupFile);
  const std::size_t start = text.find("0::");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find('\n', start);
  return text.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

bool ParseCount(std::string_view text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

std::optional<int32_t> QuotaProcessors(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) {
    cpuMax.remove_suffix(1);
  }
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  int64_t quota = 0;
  int64_t period = 0;
  if (!ParseCount(cpuMax.substr(0, space), quota) || !ParseCount(cpuMax.substr(space + 1), period)) {
    return std::nullopt;  // "max PERIOD": no quota
  }
  const int64_t processors = (quota + period - 1) / period;
  return static_cast<int32_t>(std::clamp<int64_t>(processors, 1, INT32_MAX));
}

namespace {

// The smallest quota of the cgroup `ownCgroup` and of those above it, up to the root.
std::optional<int32_t> CgroupQuota(const std::string& cgroupRoot, std::string_view ownCgroup) {
  std::optional<int32_t> smallest;
  std::string path(ownCgroup);
  for (;;) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (const auto quota = QuotaProcessors(ReadSmallFile(cgroupRoot + path + "/cpu.max"))) {
      smallest = std::min(smallest.value_or(*quota), *quota);
    }
    if (path.empty()) return smallest;
    const std::size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
  }
}

}  // namespace

int32_t UsableProcessors(const std::string& cgroupRoot, std::string_view ownCgroup) {
  const auto quota = CgroupQuota(cgroupRoot, ownCgroup);
  return std::max(std::min(AffinityProcessors(), quota.value_or(INT32_MAX)), 1);
}

int32_t UsableProcessors() {
  // The quota is read once; the affinity mask, which a caller may narrow, at every call.
  static const std::optional<int32_t> quota = CgroupQuota(kCgroupRoot, OwnCgroup());
  return std::max(std::min(AffinityProcessors(), quota.value_or(INT32_MAX)), 1);
}

}  // namespace tono
