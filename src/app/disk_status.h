// Disk figures and Full Disk Access. The size and free space of a volume
// come from `df -k`; the macOS startup disk's purgeable space from `osascript`;
// Full Disk Access is told by whether the protected permissions database can
// be opened. Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace disk_status {

inline constexpr const char* kDiskParseFailed = "Failed to parse disk status output";

// The figures of one volume (never sent to the page by itself).
struct DiskUsage {
  uint64_t total = 0;
  uint64_t free = 0;
  uint64_t used = 0;             // total - free, 0 when free exceeds total
  double percentage_used = 0.0;  // used / total * 100; NaN when total is 0
};

// Reads the output of `df -k PATH`: the second line's second field is the
// size and its fourth field the available space, both in 1,024-byte blocks.
// Fails with kDiskParseFailed, or "Parse error: {}" for a bad block count.
base::Result<DiskUsage> parse_df_output(std::string_view output);

// The error text when df did not finish (hung or flooding).
inline constexpr const char* kNoAnswer = "df did not answer";

// Why df gave no figures, and the text that says so.
struct DfError {
  enum class Kind {
    NotStarted,  // the system's error text
    NoAnswer,    // kNoAnswer: not worth asking again soon
    BadOutput,   // parse_df_output's error text
  };
  Kind kind;
  std::string text;
};

// Runs `df -k PATH` (whatever its exit status) and parses its output.
base::Result<DiskUsage, DfError> read_disk_status_at(const std::string& path);

// The number `osascript` printed for the startup volume's capacity for
// important usage, minus the free bytes; 0 for anything unusable.
uint64_t parse_purgeable(std::string_view output, uint64_t free_bytes);

// Asks `osascript` for the capacity for important usage of "/"; 0 when it
// cannot start, fails or prints no number.
uint64_t purgeable_bytes(uint64_t free_bytes);


// The measured disk as the page shows it.
struct DiskStatus {
  uint64_t total = 0;
  uint64_t free = 0;
  uint64_t used = 0;
  double percentage_used = 0.0;  // JSON null when not finite
  uint64_t purgeable = 0;
};

base::Json to_json(const DiskStatus& s);

// The folder whose file system is measured (the platform's measured_disk;
// "/" without one).
std::string measured_disk();

// df of the measured disk (its error unchanged, and then osascript is not
// run), plus the purgeable figure.
base::Result<DiskStatus> get_disk_status();

// The page's two Full Disk Access commands, answered by the platform seam
// (on Linux: true, and a refusal that runs nothing).
bool has_full_disk_access();
base::Status open_full_disk_access_settings();

// The macOS forms of the two, for a macOS platform to install. Whether
// HOME/Library/Application Support/com.apple.TCC/TCC.db can be opened for
// reading; false without HOME.
bool macos_has_full_disk_access();
// Opens the Full Disk Access page of System Settings with `open` (its
// output discarded); fails only when `open` cannot be started.
base::Status macos_open_full_disk_access_settings();

inline constexpr const char* kFullDiskAccessLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

}  // namespace disk_status
