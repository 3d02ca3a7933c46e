/*
 * Doubles the affinity mask until the kernel accepts its size, then counts the CPUs set in it,
 * with the standard library's count as the fallback.
 */
#include "base/cpus.h"

#include <sched.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace base {

unsigned usable_cpus() {
  // A fixed cpu_set_t holds 1,024 CPUs; larger machines need a bigger set.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    std::vector<unsigned long> mask((bytes + sizeof(unsigned long) - 1) / sizeof(unsigned long));
    cpu_set_t* set = reinterpret_cast<cpu_set_t*>(mask.data());
    if (sched_getaffinity(0, bytes, set) == 0) {
      const int n = CPU_COUNT_S(bytes, set);
      return n > 0 ? static_cast<unsigned>(n) : 1u;
    }
    // EINVAL means the kernel's own mask is larger, so only that is retried.
    if (errno != EINVAL) break;
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw ? hw : 1u;
}

}  // namespace base
