// SPDX-License-Identifier: GPL-3.0-or-later
// How many processors this process may use: the one count that every default thread and job
// number comes from.
//
// A machine's core count says little on a shared machine: under `taskset`, a container's
// cpuset, a CPU quota or a batch of conversions side by side, a thread for every core only takes
// turns with the others. The count here is what the process may actually run on at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tono {

// The processors of this process's CPU affinity mask, lowered by a cgroup v2 CPU quota
// (cpu.max of its own cgroup or of any cgroup above it) where one is set; at least 1.
int32_t UsableProcessors();

// The same, with the cgroup file system read below `cgroupRoot` and the process's cgroup given
// as `ownCgroup` (its path below the root, as /proc/self/cgroup names it, e.g. "/user.slice").
int32_t UsableProcessors(const std::string& cgroupRoot, std::string_view ownCgroup);

// Processors that the text of a cpu.max file allows ("QUOTA PERIOD" in microseconds, rounded
// up: "150000 100000" gives 2); none for "max ..." or text that is not such a pair.
std::optional<int32_t> QuotaProcessors(std::string_view cpuMax);

}  // namespace tono
