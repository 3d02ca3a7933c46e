// How many CPUs this thread may run on: its affinity mask (taskset, cgroup
// cpusets), not the machine's count, so pools fit what the process has.
#pragma once

namespace base {

// At least 1; the machine's hardware threads when the mask cannot be read.
unsigned usable_cpus();

}  // namespace base
