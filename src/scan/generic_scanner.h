// The generic category scanner: measures a list of CacheDefinition rows and
// turns each row holding data into one CategoryItem whose sub-items are the
// row's removable parts, chosen by the row's CacheScanMode. Never fails:
// whatever cannot be read contributes nothing.
#pragma once

#include <string>
#include <vector>

#include "scan/catalogue.h"
#include "scan/progress.h"
#include "scan/records.h"
#include "scan/walks.h"

namespace scan {

// Items in row order, each with the given reclaim; size = sum of item sizes.
CategoryData scan_cache_definitions(const std::vector<catalogue::CacheDefinition>& rows, Reclaim reclaim,
                                    ScanState& state, bool skip_node_modules);

// The parts of `dir` as get_directory_size_and_items lists them, with the
// paths that `held_out` names taken out. Each pattern is a path relative to
// `dir`, "*" standing for any run of characters within one name
// ("JetBrains/*/LocalHistory"). A matched path is never a part, and each
// folder on the way to one is split: its own parts stand in its place, named
// by their path below `dir` ("JetBrains/IntelliJIdea2024.1/caches"). Only
// real folders are searched (links are not followed). The total is the sum
// of the parts, largest first. Without a match this is
// get_directory_size_and_items itself.
SizeAndItems parts_holding_out(const std::string& dir, const std::vector<std::string>& held_out, ScanState& state,
                               bool skip_node_modules);

// A row's measured parts, held to ScanState::may_walk_row: none when the
// row's folder leads into the user's own folders, else without each
// folder part that does (a bind mount inside the cache folder); the total
// follows.
SizeAndItems off_own_folders(const std::string& row_folder, SizeAndItems measured, const ScanState& state);

// Appends every "lost" folder found below the browser storage-database
// folders that lie one to three levels below `folder`. Called with depth 0.
void walk_for_stores(const std::string& folder, uint32_t depth, std::vector<std::string>& out);

// Appends every folder named "lost" one to three levels below `folder`
// (not looking inside a "lost" folder). Called with depth 0.
void walk_for_lost(const std::string& folder, uint32_t depth, std::vector<std::string>& out);

}  // namespace scan
