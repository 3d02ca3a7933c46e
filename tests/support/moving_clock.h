// A fake process clock that a helper thread moves on by a second (or the
// step given) every two real milliseconds, so minutes of tool limit pass in
// a fraction of a second. With a gate, the clock stands still while the gate
// says no: a loaded machine may take longer than a whole limit to start a
// tool, and a limit must not pass before the tool got to do what the test is
// about. A step as long as the limit passes it in one move once the gate
// opens, however slowly the gate is read.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <thread>

#include "base/clock.h"

namespace support {

class MovingClock {
 public:
  explicit MovingClock(std::function<bool()> gate = {},
                       std::chrono::nanoseconds step = std::chrono::seconds(1));
  ~MovingClock();
  MovingClock(const MovingClock&) = delete;
  MovingClock& operator=(const MovingClock&) = delete;

 private:
  std::shared_ptr<base::FakeClock> fake_;
  std::atomic<bool> stop_{false};
  std::thread mover_;
};

// True when this process has a live child and every live child runs one of
// `programs` (by command name). A fake tool logs its call and then execs its
// body, so "every child runs sleep" means every hanging fake has logged and
// written what it writes; a child under its own fake name is still on its
// way, and with no child seen no tool is in place yet.
bool children_all_run(std::initializer_list<std::string_view> programs);

}  // namespace support
