// Large and old files in the everyday folders: "large" files of at least the
// large minimum (100 MiB), and "old" files of 50 MiB up to it that nobody
// opened or changed for more than 183 days. Fills `largeFiles` and `oldFiles`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "finders/common/fswalk.h"
#include "scan/progress.h"
#include "scan/records.h"

namespace large_files {

inline constexpr uint64_t kLargeMin = 104'857'600;
inline constexpr uint64_t kOldFloor = 52'428'800;
inline constexpr uint64_t kOldAge = 15'811'201;  // more than 183 days
inline constexpr uint32_t kMaxDepth = 4;

// Where large and old files start and how deep the search goes. The scan
// passes these; its tests pass smaller sizes, so they need no huge files.
struct Limits {
  uint64_t large_min = kLargeMin;  // a file this large is large
  uint64_t old_min = kOldFloor;    // an old file is at least this large
  uint32_t max_depth = kMaxDepth;
};

// Appends the large and old files under `folder` (listed at `depth`, down to
// the limits' depth) to the two lists; neither sorts nor sums. Folders are
// listed through `listings` when given (shared with the scan's later steps).
void scan_large_files(const std::string& folder, const Limits& limits, uint64_t now, scan::ScanState& state,
                      std::vector<scan::LargeFileItem>& large, std::vector<scan::LargeFileItem>& old,
                      uint32_t depth, bool skip_node_modules, fswalk::Listings* listings = nullptr);

// The folders scan_large_files lists from `folder` at depth 0, for listing
// them ahead.
fswalk::TreeWay tree_way(const std::string& folder, uint32_t max_depth, bool skip_node_modules);

}  // namespace large_files
