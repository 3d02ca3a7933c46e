// Stand-ins until the monitor and the size index bursts land (see
// background.h). Delete this file then.
#include "app/background.h"

namespace monitor {

void start_monitor_thread(app::App&) {}

bool is_monitor_enabled(const app::App&) { return false; }

}  // namespace monitor

namespace prescan {

void start_index_thread(app::App&) {}

}  // namespace prescan
