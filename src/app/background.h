// The background services the setup hook starts and the lifecycle asks
// about: the free-space monitor and the size index. Their real bodies live
// in app/monitor.* and app/prescan_burst.*; until those are in the tree,
// background.cpp stands in with no-ops (delete it when they land: the
// duplicate definitions make the link fail loudly, never silently).
#pragma once

#include "app/app.h"

namespace monitor {

// Starts the detached monitor thread (the 60 s free-space check).
void start_monitor_thread(app::App& app);

// The stored monitor switch; false when the monitor's lock is broken.
bool is_monitor_enabled(const app::App& app);

}  // namespace monitor

namespace prescan {

// Starts the detached index thread (the background size-index bursts).
void start_index_thread(app::App& app);

}  // namespace prescan
