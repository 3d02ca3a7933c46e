// Stale downloads: the smaller files of the Downloads folder that nobody
// opened or changed for at least 90 days, in three age buckets. Fills
// `downloadsClutter`.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "finders/common/fswalk.h"
#include "scan/progress.h"
#include "scan/records.h"

namespace downloads {

inline constexpr uint64_t kLargestListed = 52'428'799;  // 50 MiB and more: large and old files
inline constexpr uint32_t kDeepest = 16;

inline constexpr const char* kExplanation =
    "Files in your Downloads folder you haven't opened in a long time, grouped by age. These are your own "
    "documents, not caches — nothing here can be regenerated, so review before removing. Large downloads are "
    "listed separately under Large & Old Files.";

using Buckets = std::array<std::vector<scan::SubItem>, 3>;

// At most three items, in bucket order: 3-12 months, 1-2 years, 2+ years.
// Folders are listed through `listings` when given (what the scan's earlier
// steps listed).
scan::CategoryData scan_downloads_clutter(const std::string& home, uint64_t now, scan::ScanState& state,
                                          fswalk::Listings* listings = nullptr);

// Appends the stale files of the tree under `folder` (at `depth`) to the
// buckets, in walk order.
void collect_stale_downloads(const std::string& folder, uint64_t now, uint32_t depth, const scan::ScanState& state,
                             Buckets& buckets, fswalk::Listings* listings = nullptr);

// The folders collect_stale_downloads lists from `folder` at depth 0, for
// listing them ahead.
fswalk::TreeWay tree_way(const std::string& folder);

}  // namespace downloads
