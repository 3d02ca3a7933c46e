// The injectable clock. Every wait, limit and throttle in the core reads it,
// so tests run minutes of waiting in microseconds and never sleep for real.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace base {

using Monotonic = std::chrono::steady_clock::time_point;

struct Clock {
  std::function<Monotonic()> monotonic;              // for elapsed times
  std::function<int64_t()> unix_seconds;             // wall clock, Unix seconds
  std::function<int64_t()> unix_nanos;               // wall clock, Unix nanoseconds
  std::function<void(std::chrono::nanoseconds)> sleep;  // wait that long
};

// The clock in force for the whole process (the real one unless a test
// installed another).
const Clock& clock();

void set_clock(Clock c);
void reset_clock();  // back to the real clock

Monotonic now();
int64_t unix_now();
void sleep_for(std::chrono::nanoseconds d);

// A clock that moves only when told to, or when somebody sleeps on it.
struct FakeClock {
  std::chrono::nanoseconds elapsed{0};
  int64_t unix_start_nanos = 1'700'000'000LL * 1'000'000'000LL;
  // Called after every sleep with the new elapsed time (tests use it to stop
  // an endless loop or to change the world between waits).
  std::function<void(std::chrono::nanoseconds)> on_sleep;

  void advance(std::chrono::nanoseconds d);
};

// Installs a fake clock as the process clock; the returned object drives it.
// The fake stays in force until reset_clock() (the fixture calls it).
std::shared_ptr<FakeClock> install_fake_clock();

}  // namespace base
