// The scan run behind start_scan: one full scan for reclaimable space in a
// fixed sequence of 24 steps (23 without snapshots), each announced with a
// fixed "scan-status" message, filling the 25 keys of ScanResults from the
// catalogue and the finders, then the keep list applied.
//
// The run holds the size index's busy flag from start to end, reads only its
// own cancel token (the caller takes a fresh one for each run), and after a
// cancel still runs every step (the walks return at once) and rejects with
// "cancelled".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "finders/large_files.h"
#include "scan/progress.h"
#include "scan/records.h"

namespace app {

inline constexpr const char* kCancelled = "cancelled";

// The "scan-status" messages in the order the run announces them, the
// snapshots' last and only with them; the page counts progress by finding
// each text in its own copy of this list.
std::vector<std::string> scan_step_texts(bool scan_snapshots);

// systemJunk (step 1): the system-junk row items (free), then the
// report-only findings appended without adding to the size.
scan::CategoryData scan_system_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);

// Fails with "Could not find HOME directory" (before any event) or
// "cancelled" (after the last step). Large files start at 100 MiB and the
// large/old search goes 4 levels deep unless `large_limits` says otherwise.
base::Result<scan::ScanResults> start_scan(const App& app, std::shared_ptr<scan::ScanControl> control,
                                     bool skip_node_modules, bool scan_snapshots,
                                     const std::vector<std::string>& keep_paths,
                                     const large_files::Limits& large_limits = {});

}  // namespace app
