// A process clock whose every monotonic reading lies 51 ms after the one
// before, so that every progress notification passes the 50 ms throttle and
// emits. Wall-clock readings stay real. Undo with base::reset_clock().
#pragma once

#include <atomic>
#include <chrono>

#include "base/clock.h"

namespace testsupport {

inline void install_stepping_clock() {
  static std::atomic<int64_t> steps{0};
  base::Clock c;
  const auto start = std::chrono::steady_clock::now();
  c.monotonic = [start] { return start + std::chrono::milliseconds(51) * steps.fetch_add(1); };
  c.unix_nanos = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  c.unix_seconds = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  c.sleep = [](std::chrono::nanoseconds) {};
  base::set_clock(std::move(c));
}

}  // namespace testsupport
