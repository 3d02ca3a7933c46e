// The size index (module prescan): its managed state, the busy flag with
// which scans and cleans hold it back, its state files, the freshness rule,
// stored listings and invalidation. The index's records and the form of
// prescan_cache.json are in prescan_cache.h, the background bursts in
// prescan_burst.h.
//
// State files live in the application's data folder (created 0700 when
// missing, files 0600):
//   prescan_cache.json   the index (prescan_cache.h)
//   prescan_config.json  {"prescanEnabled": true|false}, two-space indented
// Both are replaced whole and atomically: a crash while saving leaves the
// old file or the new one, never a torn one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "app/prescan_cache.h"
#include "base/json.h"
#include "base/lock.h"
#include "base/result.h"

namespace prescan {

inline constexpr const char* kCacheFile = "prescan_cache.json";
inline constexpr const char* kConfigFile = "prescan_config.json";
// A stored folder is fresh for less than a day.
inline constexpr uint64_t kFreshSeconds = 86'400;
// State files larger than these are not read (a pipe, a device or a planted
// giant under the name is refused as well).
inline constexpr uint64_t kMaxConfigBytes = 1 << 20;
inline constexpr uint64_t kMaxCacheBytes = uint64_t{256} << 20;
// Live listings with more children than this are not stored.
inline constexpr size_t kMaxStoredChildren = 250;

struct PrescanStatus {
  bool enabled = false;
  bool active = false;
  uint64_t indexed_dirs = 0;
  uint64_t last_run_at = 0;
  std::string current_path;
};

base::Json to_json(const PrescanStatus& s);

// One per process, registered on app::App at start-up. Each of cache,
// enabled and current_path has its own lock; no operation holds two of them
// at once, and no file is read or written under one of them.
struct PrescanState {
  PrescanState() = default;
  // The switch, and the bytes of prescan_cache.json (none, or bytes that do
  // not parse: the index starts empty).
  PrescanState(bool enabled_value, const std::optional<std::string>& cache_bytes);

  base::PoisonLock<Cache> cache;
  base::PoisonLock<bool> enabled{true};
  std::atomic<uint64_t> indexed_dirs{0};  // the number of entries in cache
  std::atomic<uint64_t> last_run_at{0};   // Unix seconds at the end of the last burst
  base::PoisonLock<std::string> current_path;  // what the running burst stored last
  std::atomic<bool> active{false};        // a burst is running
  std::atomic<bool> user_busy{false};     // a scan, clean or Trash emptying is running

  // Puts the entry, replacing one with the same key; a new key updates
  // indexed_dirs. Dropped when the cache lock is broken.
  void insert(const std::string& key, CachedDir dir);

  // Orders whole-file saves, so the last snapshot taken is the last written.
  std::mutex save_mu;
};

// Sets user_busy while it lives; does nothing when no PrescanState is
// registered. Not a count: the first of two overlapping guards to end clears it.
struct UserBusyGuard {
  explicit UserBusyGuard(const app::App& app);
  ~UserBusyGuard();
  UserBusyGuard(const UserBusyGuard&) = delete;
  UserBusyGuard& operator=(const UserBusyGuard&) = delete;

  std::shared_ptr<PrescanState> state;
};

// The data folder joined with `name`; the folder and its missing parents are
// created (0700) on every call.
base::Result<std::string> data_file(const app::App& app, const std::string& name);

// The switch from prescan_config.json; true on any failure or missing key.
bool load_config(const app::App& app);
bool parse_config(std::string_view bytes);
std::string config_json(bool enabled);  // the file's exact content

// The whole of prescan_cache.json, or none.
std::optional<std::string> load_cache_bytes(const app::App& app);

// Writes the whole cache to prescan_cache.json; failures are silent.
void save_cache(const app::App& app);

// Backslashes to "/", every trailing "/" removed.
std::string normalise(std::string_view path);
// Whether a removal of one of `normalised` touches the stored folder `key`:
// the same folder, a folder inside it, or a folder that holds it.
bool is_affected(const std::string& key, const std::vector<std::string>& normalised);
// Drops every stored folder equal to, inside or containing one of the paths
// and saves the file; an empty list does nothing.
void invalidate(const app::App& app, const std::vector<std::string>& paths);

// The folder's modification time in whole Unix seconds (links followed), 0
// when it cannot be read.
uint64_t dir_mtime(const std::string& path);
// Fresh: not modified after `at`, and less than a day old at `reference`
// (without a reference only the first test applies).
bool is_fresh(const CachedDir& dir, uint64_t current_mtime, std::optional<uint64_t> reference);

// The stored children of a folder (with their paths) when the index is on
// and holds a fresh listing of it.
std::optional<std::vector<PrescanChild>> cached_listing(const app::App& app, const std::string& folder);
// Keeps a live listing in memory (not in the file until the next save); not
// when the index is off or there are more than 250 children.
void store_listing(const app::App& app, const std::string& folder, const std::vector<PrescanChild>& children);

PrescanStatus get_prescan_status(PrescanState& state);
base::Result<PrescanStatus> set_prescan_enabled(const app::App& app, bool enabled);

}  // namespace prescan
