// Placeholders for the finders of app leftovers, startup items, agent
// history, device files, toolchains and orphaned caches, until they land.
#include "finders/finders.h"

namespace finders {

scan::CategoryData scan_app_leftovers(const std::string&, scan::ScanState&, bool) { return {}; }
scan::CategoryData scan_startup_items(const std::string&) { return {}; }
scan::CategoryData scan_stale_toolchains(const std::string&, scan::ScanState&) { return {}; }
scan::CategoryData scan_orphaned_tool_caches(const std::string&, scan::ScanState&) { return {}; }
void scan_orphaned_editor_workspaces(const std::string&, scan::CategoryData&) {}
scan::CategoryData scan_apple_device_files(const std::string&) { return {}; }
scan::CategoryData scan_agent_sessions(const std::string&, uint64_t) { return {}; }
void agent_sessions_tidy_after_removal(const std::string&) {}

}  // namespace finders
