// Project discovery: the software projects under the usual home folders and
// the chosen volumes, found once per scan and handed in discovery order to
// the idle-dependency, build-output and dead-ref finders; and the freshness
// walk that tells when a project was last worked on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "finders/common/fswalk.h"
#include "scan/progress.h"

namespace projects {

inline constexpr uint32_t kFreshnessBudget = 500;

// home/"Development", "Projects", the Documents and Desktop folders (as
// platform::everyday_folders names them), home/"Sites", then the
// volume roots in order; only those that are folders (links followed).
std::vector<std::string> project_scan_roots(const std::string& home, const std::vector<std::string>& volume_roots);

// Appends the projects found from one to four levels below `folder` (listed
// at depths 0 to 3); never enters a project it found, a dot folder,
// "Library", "node_modules" or a linked sub-folder. Each folder is listed
// once, through `listings` when given, and its markers found in its listing.
void collect_project_dirs(const std::string& folder, uint32_t depth, scan::ScanState& state,
                          std::vector<std::string>& list, fswalk::Listings* listings = nullptr);

// The folders collect_project_dirs lists from `root` at depth 0, for
// listing them ahead.
fswalk::TreeWay tree_way(const std::string& root);

// Whether a project marker lies directly inside the folder.
bool is_project_dir(const std::string& folder);

// Newest modification time (whole Unix seconds) of a regular file within
// two levels below the folder, skipping dot folders, "venv", "target",
// "vendor" and "node_modules"; every listed entry takes one from the budget.
// 0 when none was found.
uint64_t newest_source_mtime(const std::string& folder, uint32_t depth, uint32_t& budget);

}  // namespace projects
