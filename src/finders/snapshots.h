// Local Time Machine snapshots: listed with `tmutil` and deleted with it,
// retrying the ones plain deletion could not remove in one privileged run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scan/records.h"

namespace snapshots {

// YYYY-MM-DD-HHMMSS: 17 characters, digits but "-" at 4, 7 and 10.
bool is_stamp(std::string_view s);
// The stamps in `tmutil listlocalsnapshots /` output, in its order.
std::vector<std::string> parse_stamps(std::string_view tmutil_output);

scan::SnapshotsData list_snapshots();

base::Result<scan::CleanResult> delete_snapshots(const std::vector<std::string>& ids);

}  // namespace snapshots
