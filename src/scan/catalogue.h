// The built-in catalogue of places where reclaimable data is known to live:
// system caches and logs, the Trash, developer tool caches and AI model
// stores, plus the shared editor table. Every row has a fixed display name,
// which is at once the item's categoryName, its explanation key and the name
// the running-apps check looks up, so names are written exactly as here.
//
// Tables are built afresh per call from the home folder (plain path joins);
// nothing here checks whether a path exists.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/progress.h"
#include "scan/records.h"
#include "scan/walks.h"

namespace catalogue {

// Eleven editor names, each also the editor's folder under Application
// Support. Read in this order by the IDE cache table, the oversized-history
// check and the orphaned-workspace finder.
inline constexpr std::array<const char*, 11> EDITORS = {
    "Cursor", "Code",  "Code - Insiders", "VSCodium", "Windsurf",     "Antigravity",
    "Antigravity IDE", "Trae", "Trae CN", "Kiro",     "Sublime Text",
};

// A system-junk row or a Trash location. `held_out`: paths below the row
// folder its item never offers (see scan::parts_holding_out). `known`, when
// not empty: the parts the row's item offers as it is rated (patterns of
// platform::known_caches); the other parts go to an item of their own,
// kOtherCacheFolders, rated judgment.
struct NamedPath {
  std::string name;
  std::string path;
  std::vector<std::string> held_out = {};
  std::vector<std::string> known = {};
};

// The parts of a cache folder not known as caches: offered, never
// preselected.
inline constexpr const char* kOtherCacheFolders = "Other Cache Folders";

// Whether a part (its path relative to the row folder, "a/b") is one of the
// `known` patterns: it, or a folder above it, matches one.
bool is_known_part(std::string_view part, const std::vector<std::string>& known);

// A developer or AI row: its item receives the row's own reclaim class.
// `held_out`: names of entries in the row folder its item never offers;
// static list.
struct ReclaimDefinition {
  std::string name;
  std::string path;
  scan::Reclaim reclaim = scan::Reclaim::Free;
  std::span<const char* const> held_out = {};
};

// How the generic scanner measures a CacheDefinition row.
enum class CacheScanKind {
  KnownCacheFolders,  // only children carrying a known cache-folder name
  WholeFolder,        // the whole folder, its children listed
  SinglePath,         // the row path as one part
  NamedSubpaths,      // each listed relative path as one part
  LostFolders,        // the "lost" folders of a browser profile's storage databases
};

struct CacheScanMode {
  CacheScanKind kind = CacheScanKind::WholeFolder;
  std::span<const char* const> subpaths;  // NamedSubpaths only; static list
  // WholeFolder only: paths below the folder that are never offered
  // (patterns of scan::parts_holding_out); static list.
  std::span<const char* const> held_out;

  static CacheScanMode known_cache_folders() { return {CacheScanKind::KnownCacheFolders, {}, {}}; }
  static CacheScanMode whole_folder() { return {CacheScanKind::WholeFolder, {}, {}}; }
  static CacheScanMode whole_folder_holding_out(std::span<const char* const> l) {
    return {CacheScanKind::WholeFolder, {}, l};
  }
  static CacheScanMode single_path() { return {CacheScanKind::SinglePath, {}, {}}; }
  static CacheScanMode named_subpaths(std::span<const char* const> l) { return {CacheScanKind::NamedSubpaths, l, {}}; }
  static CacheScanMode lost_folders() { return {CacheScanKind::LostFolders, {}, {}}; }
};

struct CacheDefinition {
  std::string name;
  std::string path;
  CacheScanMode mode;
  // A row whose folder may hold what nothing regenerates is rated on its
  // own, whatever its table's class.
  std::optional<scan::Reclaim> reclaim = std::nullopt;
};

// "User Caches", "User Logs", "System Logs" (always "/Library/Logs").
// "User Caches" holds out what user_caches_held_out names.
std::vector<NamedPath> system_junk_definitions(const std::string& home);

// What the whole caches folder never offers: the IDEs' local history, what
// other tools keep there that is no cache (Poetry's virtual environments,
// LM Studio's models, Evolution's offline mail, KeePassXC's state), and
// each folder inside it that a catalogue row rates other than free (say
// "ms-playwright"), which that row offers on its own terms. Relative to the
// caches folder.
std::vector<std::string> user_caches_held_out(const std::string& home);
// The same for another cache folder of this home (on Linux the XDG cache
// folder), each row read where the platform keeps it.
std::vector<std::string> user_caches_held_out(const std::string& home, const std::string& caches);

// Each row, followed by a copy of it for each place where the platform's
// build of the same application keeps the same data (platform::kept_places:
// on Linux its folder under the XDG base folders or the home). Name, mode,
// class and hold-outs stay the row's own; a cache folder's copy holds out
// what user_caches_held_out names for it, and knows the platform's known
// caches (platform::known_caches) as its own.
std::vector<CacheDefinition> read_where_kept(const std::string& home, std::vector<CacheDefinition> rows);
std::vector<ReclaimDefinition> read_where_kept(const std::string& home, std::vector<ReclaimDefinition> rows);
std::vector<NamedPath> read_where_kept(const std::string& home, std::vector<NamedPath> rows);

// The user's Trash folders as the platform names them: on Linux one row,
// "User Trash" = the freedesktop.org home Trash's files/ folder; on macOS
// (and when the platform names none) "User Trash" = home + ".Trash".
std::vector<NamedPath> trash_locations(const std::string& home);

// The value of an environment variable when it is set, valid UTF-8 and not
// blank after trimming Unicode white space; the value comes back untrimmed.
std::optional<std::string> usable_env_value(const char* name);

// CARGO_TARGET_DIR by that rule (the shared build-output folder).
std::optional<std::string> cargo_target_dir();

// The Android SDK folder: ANDROID_HOME when set, valid UTF-8 and not blank
// after trimming Unicode white space (used untrimmed), else ANDROID_SDK_ROOT
// by the same rule, else home + "Library/Android/sdk". Read at each call.
std::string android_sdk_dir(const std::string& home);

// Twenty rows, and "Orphaned iOS Simulators" appended last when Xcode is not
// installed (asked of xcode_is_installed at each call; with Xcode the
// simulator finder handles the devices).
std::vector<ReclaimDefinition> developer_definitions(const std::string& home);
// The same with the Xcode answer given.
std::vector<ReclaimDefinition> developer_definitions(const std::string& home, bool xcode_installed);

// Fifteen rows of model stores and package caches.
std::vector<ReclaimDefinition> ai_definitions(const std::string& home);

// Row items: each row's folder sized with get_directory_size_and_items (its
// held-out paths left out, scan::parts_holding_out, or for a developer or AI
// row the entries its `held_out` names); a row of size 0 gives
// no item. Items keep row order (not sorted by size); the category size is
// their sum. The overload with a reclaim gives every item
// that class; the other takes each row's own.
scan::CategoryData scan_row_items(const std::vector<ReclaimDefinition>& rows, scan::ScanState& state,
                                  bool skip_node_modules);
scan::CategoryData scan_row_items(const std::vector<NamedPath>& rows, scan::ScanState& state,
                                  bool skip_node_modules, scan::Reclaim reclaim);
// The same from folders measured elsewhere: `measure(i)` gives row i's
// folder as get_directory_size_and_items measures it. Every row's parts
// are held to state.may_walk_row (scan::off_own_folders).
scan::CategoryData row_items(std::span<const ReclaimDefinition> rows,
                             const std::function<scan::SizeAndItems(size_t)>& measure, const scan::ScanState& state);

// --- One function per catalogue step of the scan run ---

// systemJunk's row items (free); the scan run appends the report-only
// findings.
scan::CategoryData scan_system_junk_rows(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// trash: the Trash row items (free).
scan::CategoryData scan_trash(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// developerJunk: the developer rows with their own reclaim.
scan::CategoryData scan_developer_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);
scan::CategoryData scan_developer_junk(const std::string& home, bool xcode_installed, scan::ScanState& state,
                                       bool skip_node_modules);
// aiJunk: the AI rows with their own reclaim.
scan::CategoryData scan_ai_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// ideJunk: the IDE cache table, free.
scan::CategoryData scan_ide_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// aiAppJunk: AI app caches followed by agent logs in one call (free), then
// agent recordings (judgment) appended with their size added.
scan::CategoryData scan_ai_app_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// creativeJunk: the creative cache table, free.
scan::CategoryData scan_creative_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// appJunk: browsers and everyday apps, free.
scan::CategoryData scan_app_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules);
// vmImages: the VM image table, judgment.
scan::CategoryData scan_vm_images(const std::string& home, scan::ScanState& state, bool skip_node_modules);

}  // namespace catalogue
