#include "base/clock.h"

#include <mutex>
#include <thread>

namespace base {

namespace {

Clock real_clock() {
  Clock c;
  c.monotonic = [] { return std::chrono::steady_clock::now(); };
  c.unix_seconds = [] {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  c.unix_nanos = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  c.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
  return c;
}

std::mutex g_mu;
std::shared_ptr<Clock> g_clock = std::make_shared<Clock>(real_clock());
std::mutex g_fake_mu;  // guards the fake's fields across threads

}  // namespace

const Clock& clock() {
  std::lock_guard<std::mutex> lock(g_mu);
  // Clocks are replaced only by tests, between runs; keep the old one alive.
  static thread_local std::shared_ptr<Clock> hold;
  hold = g_clock;
  return *hold;
}

void set_clock(Clock c) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_clock = std::make_shared<Clock>(std::move(c));
}

void reset_clock() { set_clock(real_clock()); }

Monotonic now() { return clock().monotonic(); }
int64_t unix_now() { return clock().unix_seconds(); }
void sleep_for(std::chrono::nanoseconds d) { clock().sleep(d); }

void FakeClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard<std::mutex> lock(g_fake_mu);
  elapsed += d;
}

std::shared_ptr<FakeClock> install_fake_clock() {
  auto fake = std::make_shared<FakeClock>();
  const Monotonic base_point = std::chrono::steady_clock::now();
  Clock c;
  c.monotonic = [fake, base_point] {
    std::lock_guard<std::mutex> lock(g_fake_mu);
    return base_point + fake->elapsed;
  };
  c.unix_nanos = [fake] {
    std::lock_guard<std::mutex> lock(g_fake_mu);
    return fake->unix_start_nanos + static_cast<int64_t>(fake->elapsed.count());
  };
  c.unix_seconds = [fake] {
    std::lock_guard<std::mutex> lock(g_fake_mu);
    return (fake->unix_start_nanos + static_cast<int64_t>(fake->elapsed.count())) / 1'000'000'000LL;
  };
  c.sleep = [fake](std::chrono::nanoseconds d) {
    std::function<void(std::chrono::nanoseconds)> hook;
    std::chrono::nanoseconds e;
    {
      std::lock_guard<std::mutex> lock(g_fake_mu);
      fake->elapsed += d;
      e = fake->elapsed;
      hook = fake->on_sleep;
    }
    if (hook) hook(e);
    std::this_thread::yield();
  };
  set_clock(std::move(c));
  return fake;
}

}  // namespace base
