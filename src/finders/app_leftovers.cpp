/*
 * Finds Library entries whose bundle identifier matches no known app. The scan first fills one
 * InstalledApps set from the application folders and from Spotlight, then turns each Library entry
 * name into a key and tests it against that set. The set has to be complete before the first entry
 * is judged, because an app missing from it makes its data look abandoned. Identifiers and keys
 * are both lower-cased, which lets them be compared directly. Running apps don't hide an entry;
 * they lower its confidence to "review". Name filters run before sizing, so the disk walk is spent
 * on real candidates.
 */
#include "finders/app_leftovers.h"

#include <algorithm>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/plist.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "finders/common/fswalk.h"
#include "scan/explanations.h"
#include "scan/path_rules.h"
#include "scan/running_apps.h"
#include "scan/walks.h"

namespace app_leftovers {

namespace {

// Also bounds the recursion when a linked folder leads back to one of its parents.
constexpr uint32_t kAppSearchDepth = 3;
// Names are matched by containment, so a very short one would turn up in unrelated keys and hide
// them. The limit also stops an empty name, left when an app's name has no ASCII letters or
// digits, from matching every key.
constexpr size_t kMinNameMatchLength = 4;
// "com.example.app" has two dots and qualifies; a plain folder name such as "Fonts" or "my.data"
// does not look like a bundle identifier and is passed over.
constexpr size_t kMinDots = 2;

struct LibraryFolder {
  const char* folder;
  const char* label;
};

// The labels are also the lookup keys for explanations::for_category, so a changed label needs a
// matching explanation.
constexpr LibraryFolder kLibraryFolders[] = {
    {"Library/Application Support", "Uninstalled App Data"},
    {"Library/Caches", "Uninstalled App Caches"},
    {"Library/Containers", "Uninstalled App Containers"},
    {"Library/HTTPStorages", "Uninstalled App Storage"},
    {"Library/Saved Application State", "Uninstalled App Saved State"},
    {"Library/Logs", "Uninstalled App Logs"},
};

// The last one is the webview shell's own reverse-domain prefix.
constexpr const char* kSkipPrefixes[] = {
    "com.apple.",  "apple.",         "group.com.apple.", "com.google.",   "google.",     "com.microsoft.",
    "com.adobe.",  "org.mozilla.",   "com.docker.",      "com.electron.", "com.github.", "org.webkit.",
};

// The suffix must not be empty: nothing would be cut off and the loop would not end.
std::string strip_repeated(std::string s, std::string_view suffix) {
  while (base::ends_with(s, suffix)) s.resize(s.size() - suffix.size());
  return s;
}

void add_bundle_id(const std::string& app_path, InstalledApps& apps) {
  if (auto id = bundle_id_of(app_path)) apps.bundle_ids.insert(std::move(*id));
}

// Looser than id_matches: key "com.example.notepad" is normalised to "comexamplenotepad", which
// contains the app name "notepad", so the entry counts as installed even when the identifiers
// differ.
bool name_matches(std::string_view normalised_key, const std::unordered_set<std::string>& names) {
  for (const std::string& n : names) {
    if (n.size() >= kMinNameMatchLength && base::contains(normalised_key, n)) return true;
  }
  return false;
}

}  // namespace

std::string normalise_name(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

// Gives nothing when the plist is unreadable, is not a dictionary or lacks the identifier. The app
// can then still be recognised by its name.
std::optional<std::string> bundle_id_of(const std::string& app_path) {
  auto doc = base::read_plist_file(base::join(app_path, "Contents/Info.plist"));
  if (!doc.ok() || !doc->is_dictionary()) return std::nullopt;
  auto id = doc->string_at("CFBundleIdentifier");
  if (!id) return std::nullopt;
  return base::ascii_lower(*id);
}

// Callers start at depth 0. A folder that cannot be listed is skipped silently, so a missing
// ~/Applications does no harm. Hidden folders are not entered.
void collect_apps_in_dir(const std::string& dir, InstalledApps& apps, uint32_t depth) {
  if (depth >= kAppSearchDepth) return;
  auto entries = fswalk::names(dir);
  if (!entries) return;
  for (const std::string& entry : *entries) {
    std::string name = base::lossy_utf8(entry);
    std::string path = base::join(dir, entry);
    if (base::ends_with(name, ".app")) {
      apps.app_names.insert(normalise_name(strip_repeated(name, ".app")));
      add_bundle_id(path, apps);  // a bundle is never searched further
    } else if (!base::starts_with(name, ".") && base::is_dir(path)) {
      collect_apps_in_dir(path, apps, depth + 1);
    }
  }
}

// Adds to the same sets as the folder search, so apps found twice merge. Output that is not valid
// UTF-8 is dropped as a whole.
void add_spotlight_listing(std::string_view output, InstalledApps& apps) {
  if (!base::is_valid_utf8(output)) return;
  for (const std::string& raw : base::split_lines(output)) {
    std::string line = base::trim(raw);
    if (line.empty() || !(base::ends_with(line, ".app") || base::contains(line, ".app/"))) continue;
    apps.app_names.insert(normalise_name(base::file_stem(line)));
    // The name is recorded even when the plist is absent; the identifier needs the file to be
    // there.
    if (fswalk::stat_follow(base::join(line, "Contents/Info.plist"))) add_bundle_id(line, apps);
  }
}

// The order matters: "com.x.app.plist.savedState" becomes "com.x.app", while
// "com.x.app.savedState.plist" keeps its ".savedState" part. Lower-casing comes last because the
// suffixes are compared in their exact case.
std::string entry_key(std::string_view name) {
  std::string key = strip_repeated(std::string(name), ".savedState");
  key = strip_repeated(std::move(key), ".plist");
  key = strip_repeated(std::move(key), ".binarycookies");
  return base::ascii_lower(key);
}

bool has_skip_prefix(std::string_view key) {
  for (const char* p : kSkipPrefixes) {
    if (base::starts_with(key, p)) return true;
  }
  return false;
}

// The dot check keeps matches on whole name parts: with the installed id "com.foo.app", the key
// "com.foo.app.helper" matches but "com.foo.app2" does not. The second test covers a key that is
// the shorter one, such as "com.foo".
bool id_matches(std::string_view key, const std::unordered_set<std::string>& ids) {
  if (ids.count(std::string(key))) return true;
  for (const std::string& id : ids) {
    if (key.size() > id.size() && base::starts_with(key, id) && key[id.size()] == '.') return true;
    if (id.size() > key.size() && base::starts_with(id, key) && id[key.size()] == '.') return true;
  }
  return false;
}

scan::CategoryData scan(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  InstalledApps apps;
  for (const std::string& dir : {std::string("/Applications"), std::string("/System/Applications"),
                                 std::string("/System/Library/CoreServices"), base::join(home, "Applications")}) {
    collect_apps_in_dir(dir, apps, 0);
  }
  base::ToolRun spotlight = base::run_tool("mdfind", {kSpotlightQuery});
  // A failed Spotlight run is tolerated; the apps found in the folders still count.
  if (spotlight.completed()) add_spotlight_listing(spotlight.out, apps);
  std::unordered_set<std::string> running;
  for (const auto& id : running_apps::running_bundle_ids()) running.insert(id);

  scan::CategoryData data;
  for (const LibraryFolder& lib : kLibraryFolders) {
    std::string folder = base::join(home, lib.folder);
    auto entries = fswalk::names(folder);
    if (!entries) continue;
    std::vector<scan::SubItem> subs;
    for (const std::string& entry : *entries) {
      std::string name = base::lossy_utf8(entry);
      if (base::starts_with(name, ".")) continue;
      std::string key = entry_key(name);
      // Runs while "group." is still on the key, since one of the prefixes begins with it.
      if (has_skip_prefix(key)) continue;
      // Dots are counted before "group." is cut, so "group.example.app" passes with two and is
      // then compared as "example.app".
      if (size_t(std::count(key.begin(), key.end(), '.')) < kMinDots) continue;
      if (base::starts_with(key, "group.")) key.erase(0, 6);  // a shared app-group folder counts for its app
      if (id_matches(key, apps.bundle_ids) || name_matches(normalise_name(key), apps.app_names)) continue;
      // An app can run from a place neither search covered, so its data is still listed, but
      // marked for review.
      bool app_running = id_matches(key, running);
      std::string path = base::join(folder, entry);
      if (!scan::is_safe_path(path)) continue;
      uint64_t size = scan::size_path(path, state, skip_node_modules);
      if (size < kMinLeftoverSize) continue;
      subs.push_back(scan::SubItem{entry, path, size, base::is_dir(path) ? "directory" : "file",
                                   app_running ? "review" : "confirmed"});
    }
    if (subs.empty()) continue;
    // Confirmed entries come before those for review, larger ones first within each; equal ones
    // keep their listing order.
    std::stable_sort(subs.begin(), subs.end(), [](const scan::SubItem& a, const scan::SubItem& b) {
      bool a_confirmed = a.confidence == "confirmed", b_confirmed = b.confidence == "confirmed";
      if (a_confirmed != b_confirmed) return a_confirmed;
      return a.size > b.size;
    });
    scan::CategoryItem item;
    item.category_name = lib.label;
    item.path = folder;
    // Must come before subs is moved into the item, which leaves it without its entries.
    for (const auto& s : subs) item.size += s.size;
    item.sub_items = std::move(subs);
    item.explanation = explanations::for_category(lib.label);
    item.reclaim = scan::Reclaim::Judgment;
    data.size += item.size;
    data.items.push_back(std::move(item));
  }
  return data;
}

}  // namespace app_leftovers
