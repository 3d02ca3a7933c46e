// Startup items: per-user launch agents whose program is gone. Such an agent
// can only fail each time it is due; its property list is offered for the
// Trash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/records.h"

namespace startup_items {

inline constexpr const char* kExplanation =
    "A background item whose program is no longer on this Mac — usually left behind when an app or its updater "
    "was removed. It can only fail, quietly, each time it is due to run. Safe to remove: the entry's file goes to "
    "the Trash, and an app that still wants it recreates it the next time it runs.";

struct OrphanedEntry {
  std::string label;    // "Label", else the file name without ".plist"
  std::string path;     // the property-list file
  std::string program;  // "Program", else the first of "ProgramArguments"
  uint64_t size = 0;    // allocated size of the property-list file
};

// Orphaned agents of ~/Library/LaunchAgents, by label ignoring case. A
// program counts as missing only when its status read fails with ENOENT or
// ENOTDIR; one that cannot be read for another reason is not reported.
std::vector<OrphanedEntry> find_orphans(const std::string& home);

// The "startupItems" block, one item per orphaned agent.
scan::CategoryData scan(const std::string& home);

}  // namespace startup_items
