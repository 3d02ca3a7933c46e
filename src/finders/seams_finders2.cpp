// The scan steps of app leftovers, startup items, agent history, device
// files, toolchains and orphaned caches, and the agent-history tidy.
#include "finders/agent_sessions.h"
#include "finders/app_leftovers.h"
#include "finders/apple_devices.h"
#include "finders/editor_workspaces.h"
#include "finders/finders.h"
#include "finders/orphaned_caches.h"
#include "finders/startup_items.h"
#include "finders/toolchains.h"

namespace finders {

scan::CategoryData scan_app_leftovers(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return app_leftovers::scan(home, state, skip_node_modules);
}

scan::CategoryData scan_startup_items(const std::string& home) { return startup_items::scan(home); }

scan::CategoryData scan_stale_toolchains(const std::string& home, scan::ScanState& state) {
  return toolchains::scan(home, state);
}

scan::CategoryData scan_orphaned_tool_caches(const std::string& home, scan::ScanState& state) {
  return orphaned_caches::scan(home, state);
}

void scan_orphaned_editor_workspaces(const std::string& home, scan::ScanState& state, scan::CategoryData& block) {
  editor_workspaces::scan(home, state, block);
}

scan::CategoryData scan_apple_device_files(const std::string& home) { return apple_devices::scan(home); }

scan::CategoryData scan_agent_sessions(const std::string& home, uint64_t scan_time) {
  return agent_sessions::scan(home, scan_time);
}

void agent_sessions_tidy_after_removal(const std::string& path, const std::vector<std::string>& keep) {
  agent_sessions::tidy_after_removal(path, keep);
}

}  // namespace finders
