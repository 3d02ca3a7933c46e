// Report-only findings: large data the application points out but never
// removes (an editor's oversized history database, the Photos media-analysis
// cache). Appended to `systemJunk`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/records.h"

namespace report_only {

// The sizes a finding must exceed; tests pass smaller ones.
struct Limits {
  uint64_t editor_history = 2'147'483'648;  // 2 GiB, plain lengths
  uint64_t photos_cache = 5'368'709'120;    // 5 GiB, allocated
};

// The oversized editor histories in editor-table order, then the Photos cache.
std::vector<scan::CategoryItem> scan_report_only(const std::string& home, const Limits& limits = {});

}  // namespace report_only
