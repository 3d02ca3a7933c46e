// App leftovers: entries of six per-user Library folders named by a bundle
// identifier that belongs to no installed app. A leftover whose app is
// running is offered for review only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "scan/progress.h"
#include "scan/records.h"

namespace app_leftovers {

struct InstalledApps {
  std::unordered_set<std::string> bundle_ids;  // lower-cased CFBundleIdentifier values
  std::unordered_set<std::string> app_names;   // normalised app names
};

inline constexpr uint64_t kMinLeftoverSize = 1'048'576;
inline constexpr const char* kSpotlightQuery = "kMDItemContentTypeTree == 'com.apple.application-bundle'c";

// ASCII letters (lower-cased) and digits in order; everything else dropped.
std::string normalise_name(std::string_view s);

// Adds the apps found in `dir` and its sub-folders (depth 0 to 2 listed).
void collect_apps_in_dir(const std::string& dir, InstalledApps& apps, uint32_t depth);

// Adds the apps of Spotlight's listing (mdfind output, one path a line).
void add_spotlight_listing(std::string_view output, InstalledApps& apps);

// The lower-cased CFBundleIdentifier of an app bundle's Contents/Info.plist.
std::optional<std::string> bundle_id_of(const std::string& app_path);

// The comparison key of a Library entry name: trailing ".savedState",
// ".plist" and ".binarycookies" removed (each repeated, in this order),
// then lower-cased.
std::string entry_key(std::string_view name);

// Prefixes of entries that are never leftovers (Apple's own, big vendors
// that share folders across apps, the webview shell's own).
bool has_skip_prefix(std::string_view key);

// Whether an identifier set covers a key: equal, or one is the other
// followed by "." and more.
bool id_matches(std::string_view key, const std::unordered_set<std::string>& ids);

// The "appLeftovers" block: one item per Library folder, in fixed order.
scan::CategoryData scan(const std::string& home, scan::ScanState& state, bool skip_node_modules);

}  // namespace app_leftovers
