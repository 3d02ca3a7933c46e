// The disks a scan can cover, and the attached volumes the user chose. The
// startup disk is always scanned; chosen volumes are searched for projects
// and measured by the size index. The choice lives in VolumeSelection and in
// scan_volumes.json (a JSON array of the paths as the page sent them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/json.h"
#include "base/lock.h"
#include "base/result.h"

namespace volumes {

inline constexpr const char* kSelectionFile = "scan_volumes.json";

// One disk of the picker.
struct VolumeInfo {
  std::string path;  // mount point, "/" for the startup disk
  std::string name;
  bool is_startup = false;
  bool is_external = false;
  uint64_t total = 0;  // 0 when it cannot be read
  uint64_t free = 0;
  bool selected = false;  // always true for the startup disk
};

base::Json to_json(const VolumeInfo& v);

// The chosen volume roots, exactly as sent; entries need not be mounted.
struct VolumeSelection {
  base::PoisonLock<std::vector<std::string>> paths;

  explicit VolumeSelection(std::vector<std::string> initial) : paths(std::move(initial)) {}
  // A copy; empty when the lock is broken.
  std::vector<std::string> get();
};

// Paths compared component by component: repeated and trailing separators
// and "." components do not matter, letter case does. No disk access.
bool same_path(std::string_view a, std::string_view b);

// The value of the first trimmed line of `diskutil info` output that begins
// with `key` and has a ":" after it; nothing when that value is empty.
std::optional<std::string> describe(std::string_view diskutil_output, std::string_view key);

// The selection file's text (two-space indented array, "[]" when empty, no
// final line break) and its reading (nothing unless an array of strings).
std::string selection_text(const std::vector<std::string>& paths);
std::optional<std::vector<std::string>> parse_selection(std::string_view text);

// scan_volumes.json in the local data folder (created when missing).
base::Result<std::string> config_path(const app::App& app);

// The stored selection; empty when the folder, file or JSON is missing or
// invalid. Read once at start-up.
std::vector<std::string> load_selection(const app::App& app);

// The picker entry for one mount point: name and location from `diskutil
// info`, sizes from `df`; falls back to the last path component ("/" goes
// by the system's name for it, platform::Texts::system_disk_name), zero
// sizes, and external exactly for a drive mounted where this system mounts
// attached drives (the platform's drive roots).
VolumeInfo info_for(const std::string& path, bool is_startup, bool selected);

// The startup disk first, then every scannable volume root in mount order,
// each marked as chosen or not. Never fails.
std::vector<VolumeInfo> list_volumes(const app::App& app);

// Keeps the requested paths that are scannable volume roots (never "/"),
// as sent and in request order, in memory and in the file. Fails only with
// the file's errors, after memory was already replaced.
base::Status set_selected_volumes(const app::App& app, const std::vector<std::string>& requested);

// The chosen volumes mounted now, each once, in mount order. Runs no tool
// when nothing is chosen.
std::vector<std::string> selected_roots(const app::App& app);

}  // namespace volumes
