#include "base/cpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>

#include <vector>

#include "app/steps.h"
#include "scan/walks.h"

namespace {

// Narrows this thread's affinity mask while it lives, as taskset does for a
// process; the old mask comes back at the end.
struct NarrowedMask {
  cpu_set_t old;
  bool ok = false;
  explicit NarrowedMask(const std::vector<int>& cpus) {
    if (sched_getaffinity(0, sizeof old, &old) != 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    ok = sched_setaffinity(0, sizeof set, &set) == 0;
  }
  ~NarrowedMask() {
    if (ok) sched_setaffinity(0, sizeof old, &old);
  }
};

std::vector<int> allowed_cpus() {
  cpu_set_t set;
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) out.push_back(c);
  return out;
}

TEST(UsableCpus, FollowTheAffinityMaskAndSizeTheWalkPool) {
  const std::vector<int> cpus = allowed_cpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(base::usable_cpus(), cpus.size());
  scan::set_walk_threads(0);
  for (size_t n : {size_t{1}, size_t{2}}) {
    if (n > cpus.size()) continue;
    NarrowedMask mask(std::vector<int>(cpus.begin(), cpus.begin() + static_cast<long>(n)));
    ASSERT_TRUE(mask.ok);
    EXPECT_EQ(base::usable_cpus(), n);
    EXPECT_EQ(scan::walk_threads(), n);
    // A scan's steps keep a second thread even on one CPU: one step may be
    // waiting on a tool while another walks.
    EXPECT_EQ(steps::scan_step_threads(), 2u);
  }
  EXPECT_EQ(steps::scan_step_threads(), std::clamp<unsigned>(static_cast<unsigned>(cpus.size()), 2u, 6u));
  EXPECT_EQ(base::usable_cpus(), cpus.size());
}

}  // namespace
