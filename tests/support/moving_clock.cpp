#include "support/moving_clock.h"

#include <dirent.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "support/fixture.h"

namespace support {

using namespace std::chrono_literals;

MovingClock::MovingClock(std::function<bool()> gate, std::chrono::nanoseconds step)
    : fake_(base::install_fake_clock()) {
  mover_ = std::thread([this, step, gate = std::move(gate)] {
    while (!stop_.load()) {
      if (!gate || gate()) fake_->advance(step);
      std::this_thread::sleep_for(2ms);
    }
  });
}

MovingClock::~MovingClock() {
  stop_.store(true);
  mover_.join();
  base::reset_clock();
}

bool children_all_run(std::initializer_list<std::string_view> programs) {
  const std::string me = std::to_string(getpid());
  DIR* d = opendir("/proc");
  if (!d) return true;
  bool all = true;
  // No child seen: none started yet, or one started while /proc was being
  // read and the listing missed it. Either way the tool is not in place.
  bool any = false;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const std::string stat = read_text(std::string("/proc/") + e->d_name + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid != me || state == "Z") continue;
    any = true;
    const std::string_view comm = std::string_view(stat).substr(open + 1, close - open - 1);
    bool listed = false;
    for (std::string_view p : programs) listed = listed || comm == p;
    if (!listed) all = false;
  }
  closedir(d);
  return any && all;
}

}  // namespace support
