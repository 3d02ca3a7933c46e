/*
 * Turns the catalogue's row tables into measured scan items. A scan function builds its table,
 * passes it through read_where_kept to add the platform's other locations, and then has it sized
 * by scan_row_items or by the generic scanner. The row for the whole caches folder depends on the
 * other tables: user_caches_held_out goes through them, so that a folder rated above free is left
 * to its own row. Rows sized here that measure zero give no item, and a category's size stays the
 * sum of its items.
 */
#include "scan/catalogue.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "scan/installer_checks.h"
#include "platform/platform.h"
#include "scan/cache_tables.h"
#include "scan/explanations.h"
#include "scan/generic_scanner.h"
#include "scan/path_rules.h"
#include "scan/walks.h"

namespace catalogue {

using scan::Reclaim;

namespace {

std::string home_plus(const std::string& home, const char* rel) { return base::join(home, rel); }

}  // namespace

// The null test comes first because building a string_view from a null pointer is undefined. The
// result is a copy, since a later setenv or putenv may invalidate the pointer getenv returned.
std::optional<std::string> usable_env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!base::is_valid_utf8(s) || base::is_unicode_blank(s)) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> cargo_target_dir() { return usable_env_value("CARGO_TARGET_DIR"); }

// Only the caches row has hold-outs, and read_where_kept recognises it by that. `known` stays
// empty here and is filled in only for a caches folder at another path. System Logs does not
// depend on the home folder.
std::vector<NamedPath> system_junk_definitions(const std::string& home) {
  return {
      {"User Caches", home_plus(home, "Library/Caches"), user_caches_held_out(home)},
      {"User Logs", home_plus(home, "Library/Logs")},
      {"System Logs", "/Library/Logs"},
  };
}

namespace {

// The reclaim each cache table's items receive.
constexpr Reclaim kIdeReclaim = Reclaim::Free;
constexpr Reclaim kAiAppReclaim = Reclaim::Free;  // AI apps and agent logs
// These constants are read both by the scan functions and by user_caches_held_out. Rating a table
// above free therefore also makes the caches row stop offering that table's folders, and the two
// cannot drift apart.
constexpr Reclaim kRecordingReclaim = Reclaim::Judgment;
constexpr Reclaim kCreativeReclaim = Reclaim::Free;
constexpr Reclaim kAppReclaim = Reclaim::Free;
constexpr Reclaim kVmReclaim = Reclaim::Judgment;

// JetBrains IDEs and Android Studio keep their local history (the record of
// edits that recovers lost work) inside their cache folders: one folder per
// product version under JetBrains or Google, and in the older layouts one
// at the top of the caches folder ("IntelliJIdea2019.3", "AndroidStudio4.0").
// Relative to the row's folder, wherever the platform keeps it.
constexpr const char* kIdeLocalHistory[] = {"JetBrains/*/LocalHistory", "Google/AndroidStudio*/LocalHistory",
                                            "*/LocalHistory"};

// Kept in the cache folder by other tools, and no cache: the virtual
// environments Poetry makes there (its default virtualenvs.path), the models
// LM Studio downloaded there (a model store), the mail Evolution keeps for
// reading offline, KeePassXC's own state (the databases it opens), the
// sessions the Xfce session manager saved, the files an rclone mount wrote
// and has not uploaded yet (with the records that mark them for upload),
// the localStorage and KV databases Deno keeps for scripts, and renv's
// global state: the package installations its projects' libraries link to
// (on Linux in the cache folder's R/, on macOS in org.R-project.R/R/).
constexpr const char* kNotCaches[] = {
    "pypoetry/virtualenvs", "lm-studio/models", "evolution/mail",     "keepassxc", "sessions",
    "rclone/vfs",           "rclone/vfsMeta",   "deno/location_data", "R/renv",    "org.R-project.R/R/renv"};

}  // namespace

// Starts from the fixed patterns, then adds each folder below `caches` that a table rates other
// than free. It may call read_where_kept only for the other two row types: the NamedPath overload
// calls back into this function, as does system_junk_definitions, so using either here would never
// end.
std::vector<std::string> user_caches_held_out(const std::string& home, const std::string& caches) {
  std::vector<std::string> out(std::begin(kIdeLocalHistory), std::end(kIdeLocalHistory));
  out.insert(out.end(), std::begin(kNotCaches), std::end(kNotCaches));
  // With caches "/h/Library/Caches", a costly row at "/h/Library/Caches/ms-playwright" adds
  // "ms-playwright", while the free pip row beside it adds nothing. strictly_under also rejects
  // the caches folder itself, for which the substr below would start past the end and throw. The
  // +1 skips the slash, so `caches` must not end in one.
  auto hold = [&](const std::string& path, Reclaim reclaim) {
    if (reclaim == Reclaim::Free || !base::strictly_under(path, caches)) return;
    std::string rel = path.substr(caches.size() + 1);
    // Several rows or platform copies can lead to the same folder, so each relative path is added
    // once.
    if (std::find(out.begin(), out.end(), rel) == out.end()) out.push_back(std::move(rel));
  };
  // Xcode's answer only adds a row outside the caches folder: not asked here.
  for (const auto& r : read_where_kept(home, developer_definitions(home, true))) hold(r.path, r.reclaim);
  // Developer and AI rows each carry their own class, so it is passed on directly; the tables
  // below need a default.
  for (const auto& r : read_where_kept(home, ai_definitions(home))) hold(r.path, r.reclaim);
  // Pairs each table with the class its scan function uses. A new cache table has to be added here
  // too, or its non-free folders would also be offered by the caches row.
  const std::pair<std::vector<CacheDefinition>, Reclaim> tables[] = {
      {ide_cache_definitions(home), kIdeReclaim},           {ai_app_cache_definitions(home), kAiAppReclaim},
      {agent_log_definitions(home), kAiAppReclaim},         {agent_recording_definitions(home), kRecordingReclaim},
      {creative_cache_definitions(home), kCreativeReclaim}, {app_cache_definitions(home), kAppReclaim},
      {vm_image_definitions(home), kVmReclaim},
  };
  // A row's own class wins over the table's. The Mail rows count as judgment although their table
  // is free, but on their Library paths they lie outside the caches folder, so `hold` drops them.
  for (const auto& [rows, reclaim] : tables)
    for (const auto& r : read_where_kept(home, rows)) hold(r.path, r.reclaim.value_or(reclaim));
  return out;
}

std::vector<std::string> user_caches_held_out(const std::string& home) {
  return user_caches_held_out(home, home_plus(home, "Library/Caches"));
}

namespace {

// Works for all three row types because it touches only `path`. A row with two other places
// becomes three neighbouring rows, the original first; a row with none passes through alone.
template <typename Row>
std::vector<Row> with_places(const std::string& home, std::vector<Row> rows) {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    // Asked before the row is moved into `out`, since row.path may be empty afterwards.
    std::vector<std::string> places = platform::kept_places(home, row.path);
    out.push_back(std::move(row));
    for (auto& place : places) {
      // After the first place, out.back() is the previous copy, which is fine because only the
      // path differs. The copy is complete before push_back, which may reallocate: the reserve
      // above counts only the original rows.
      Row copy = out.back();
      copy.path = std::move(place);
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace

std::vector<CacheDefinition> read_where_kept(const std::string& home, std::vector<CacheDefinition> rows) {
  return with_places(home, std::move(rows));
}

std::vector<ReclaimDefinition> read_where_kept(const std::string& home, std::vector<ReclaimDefinition> rows) {
  return with_places(home, std::move(rows));
}

// Besides adding the places, this corrects the copies of the caches row, which inherit hold-outs
// computed for the Library/Caches folder. Rows without hold-outs, such as the logs, are left as
// they are.
std::vector<NamedPath> read_where_kept(const std::string& home, std::vector<NamedPath> rows) {
  const std::string caches = home_plus(home, "Library/Caches");
  std::vector<NamedPath> out = with_places(home, std::move(rows));
  // The hold-outs are paths below the row's folder: a cache folder elsewhere
  // has its own.
  for (auto& row : out)
    if (!row.held_out.empty() && row.path != caches) {
      // Computed again against this folder, because a catalogue row can lie inside one cache
      // folder and outside another.
      row.held_out = user_caches_held_out(home, row.path);
      // A non-empty `known` makes scan_row_items split the row in two, so unrecognised folders go
      // to a judgment item instead of being offered as free.
      row.known = platform::known_caches();
    }
  return out;
}

std::vector<NamedPath> trash_locations(const std::string& home) {
  // The platform knows where its user Trash is (on Linux the freedesktop.org
  // home Trash); the scan and empty_trash must agree on it.
  if (const auto& platform_trash = platform::services().trash_locations) {
    std::vector<NamedPath> rows;
    for (const auto& t : platform_trash(home)) rows.push_back({t.name, t.path});
    // A platform that names no Trash falls through to the default below, so the result is never
    // empty.
    if (!rows.empty()) return rows;
  }
  return {{"User Trash", home_plus(home, ".Trash")}};
}

std::string android_sdk_dir(const std::string& home) {
  if (auto v = usable_env_value("ANDROID_HOME")) return *v;
  if (auto v = usable_env_value("ANDROID_SDK_ROOT")) return *v;
  return home_plus(home, "Library/Android/sdk");
}

std::vector<ReclaimDefinition> developer_definitions(const std::string& home, bool xcode_installed) {
  // Row order is item order. The Android system images row follows the SDK folder, which an
  // environment variable can place outside the home; the other rows are fixed paths below it. The
  // class also matters to the caches row: CocoaPods is free and stays part of it, while
  // ms-playwright is costly and is held out.
  std::vector<ReclaimDefinition> rows = {
      {"Xcode Derived Data", home_plus(home, "Library/Developer/Xcode/DerivedData"), Reclaim::Free},
      {"Xcode iOS Device Support", home_plus(home, "Library/Developer/Xcode/iOS DeviceSupport"), Reclaim::Costly},
      {"iOS Simulator Caches", home_plus(home, "Library/Developer/CoreSimulator/Caches"), Reclaim::Free},
      {"CocoaPods Cache", home_plus(home, "Library/Caches/CocoaPods"), Reclaim::Free},
      {"Homebrew Cache", home_plus(home, "Library/Caches/Homebrew"), Reclaim::Free},
      {"npm Cache", home_plus(home, ".npm"), Reclaim::Free},
      {"Yarn Cache", home_plus(home, "Library/Caches/Yarn"), Reclaim::Free},
      {"pnpm Store", home_plus(home, "Library/pnpm/store"), Reclaim::Costly},
      {"Gradle Caches", home_plus(home, ".gradle/caches"), Reclaim::Costly},
      {"Go Module Cache", home_plus(home, "go/pkg/mod"), Reclaim::Costly},
      {"Maven Repository", home_plus(home, ".m2/repository"), Reclaim::Costly},
      {"Puppeteer Browsers", home_plus(home, ".cache/puppeteer"), Reclaim::Costly},
      {"Playwright Browsers", home_plus(home, "Library/Caches/ms-playwright"), Reclaim::Costly},
      {"Electron Cache", home_plus(home, "Library/Caches/electron"), Reclaim::Free},
      {"Electron Builder Cache", home_plus(home, "Library/Caches/electron-builder"), Reclaim::Free},
      {"Dart & Flutter Pub Cache", home_plus(home, ".pub-cache"), Reclaim::Costly},
      {"pre-commit Environments", home_plus(home, ".cache/pre-commit"), Reclaim::Free},
      {"Android Emulator Images", home_plus(home, ".android/avd"), Reclaim::Judgment},
      {"Android SDK System Images", base::join(android_sdk_dir(home), "system-images"), Reclaim::Costly},
      {"Xcode Archives", home_plus(home, "Library/Developer/Xcode/Archives"), Reclaim::Judgment},
  };
  // With Xcode installed the simulator finder handles the devices instead.
  if (!xcode_installed)
    rows.push_back(
        {"Orphaned iOS Simulators", home_plus(home, "Library/Developer/CoreSimulator/Devices"), Reclaim::Costly});
  return rows;
}

std::vector<ReclaimDefinition> developer_definitions(const std::string& home) {
  return developer_definitions(home, installer_checks::xcode_is_installed());
}

namespace {

// The Hub keeps the user's login token and the other tokens they stored
// beside its caches: credentials, no part of the cache.
constexpr const char* kHubTokens[] = {"token", "stored_tokens"};

}  // namespace

// Model stores are rated costly and package caches free. The Hugging Face row covers the whole
// folder, tokens included, so its hold-out list is what keeps the login out of the offer; it names
// direct entries of that folder, not patterns.
std::vector<ReclaimDefinition> ai_definitions(const std::string& home) {
  return {
      {"Hugging Face Hub Cache", home_plus(home, ".cache/huggingface"), Reclaim::Costly, kHubTokens},
      {"Ollama Models", home_plus(home, ".ollama/models"), Reclaim::Costly},
      {"Pip Cache (macOS)", home_plus(home, "Library/Caches/pip"), Reclaim::Free},
      {"Pip Cache (Unix)", home_plus(home, ".cache/pip"), Reclaim::Free},
      {"uv Cache", home_plus(home, ".cache/uv"), Reclaim::Free},
      {"Conda Package Cache", home_plus(home, ".conda/pkgs"), Reclaim::Free},
      {"Miniconda Cache", home_plus(home, "miniconda3/pkgs"), Reclaim::Free},
      {"Anaconda Cache", home_plus(home, "anaconda3/pkgs"), Reclaim::Free},
      {"Cargo Registry Cache", home_plus(home, ".cargo/registry/cache"), Reclaim::Free},
      {"Cargo Registry Src", home_plus(home, ".cargo/registry/src"), Reclaim::Free},
      {"Cargo Git Cache", home_plus(home, ".cargo/git"), Reclaim::Free},
      {"PyTorch Hub Models", home_plus(home, ".cache/torch"), Reclaim::Costly},
      {"Whisper Models", home_plus(home, ".cache/whisper"), Reclaim::Costly},
      {"Draw Things Models",
       home_plus(home, "Library/Containers/com.liuliu.draw-things/Data/Documents/Models"), Reclaim::Costly},
      {"Jan Models", scan::app_support(home, "Jan/data/llamacpp/models"), Reclaim::Costly},
  };
}

namespace {

// Every item built in this file goes through here, which keeps out.size equal to the sum of the
// item sizes. The name doubles as the explanation key, so renaming a row also changes which text
// is looked up.
void add_row_item(scan::CategoryData& out, const std::string& name, const std::string& path, Reclaim reclaim,
                  scan::SizeAndItems measured) {
  // Covers folders that are empty, that were not walked, or whose parts were all held out.
  if (measured.total == 0) return;
  scan::CategoryItem item;
  item.category_name = name;
  item.path = base::lossy_utf8(path);
  item.size = measured.total;
  item.sub_items = std::move(measured.items);
  item.explanation = explanations::for_category(name);
  item.reclaim = reclaim;
  out.size += item.size;
  out.items.push_back(std::move(item));
}

}  // namespace

// Hold-outs are applied after measuring, by entry name, because `measure` may bring in results
// that know nothing of them. `measure` is called once per row, in row order.
scan::CategoryData row_items(std::span<const ReclaimDefinition> rows,
                             const std::function<scan::SizeAndItems(size_t)>& measure, const scan::ScanState& state) {
  scan::CategoryData out;
  for (size_t i = 0; i < rows.size(); ++i) {
    scan::SizeAndItems measured = scan::off_own_folders(rows[i].path, measure(i), state);
    // The predicate also adjusts the total, which works because erase_if applies it exactly once
    // to each element. A total of 100 with a held-out "token" of 2 becomes 98.
    std::erase_if(measured.items, [&](const scan::SubItem& part) {
      if (std::find(rows[i].held_out.begin(), rows[i].held_out.end(), part.name) == rows[i].held_out.end())
        return false;
      // The min stops the total at zero should a part be larger than what remains, so the
      // subtraction cannot wrap or go negative.
      measured.total -= std::min(measured.total, part.size);
      return true;
    });
    add_row_item(out, rows[i].name, rows[i].path, rows[i].reclaim, std::move(measured));
  }
  return out;
}

scan::CategoryData scan_row_items(const std::vector<ReclaimDefinition>& rows, scan::ScanState& state,
                                  bool skip_node_modules) {
  // No hold-outs are passed to the walk, since row_items removes them afterwards. A row that may
  // not be walked returns an empty measurement and so gives no item.
  return row_items(
      rows,
      [&](size_t i) {
        if (!state.may_walk_row(rows[i].path)) return scan::SizeAndItems{};
        return scan::parts_holding_out(rows[i].path, {}, state, skip_node_modules);
      },
      state);
}

// Tries each leading piece in turn: "a/b/c" is tested as "a", "a/b" and "a/b/c", so a pattern that
// matches a folder also covers what lies below it. With an empty `known` the answer is false.
bool is_known_part(std::string_view part, const std::vector<std::string>& known) {
  // At the last piece `end` is npos, which makes substr take the whole part; the npos test comes
  // after the match so that this piece is tried too. FNM_PATHNAME keeps "*" from crossing a slash,
  // and FNM_PERIOD means a name starting with a dot matches only a pattern that spells out the
  // dot.
  for (size_t end = part.find('/');; end = part.find('/', end + 1)) {
    const std::string leading(part.substr(0, end));
    for (const std::string& pattern : known)
      if (::fnmatch(pattern.c_str(), leading.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) return true;
    if (end == std::string_view::npos) return false;
  }
}

scan::CategoryData scan_row_items(const std::vector<NamedPath>& rows, scan::ScanState& state,
                                  bool skip_node_modules, Reclaim reclaim) {
  // The rows measured side by side, each into its own place, then taken in row order.
  std::vector<std::optional<scan::SizeAndItems>> sizes(rows.size());
  // `sizes` has its full length beforehand and each call writes only its own element, so no lock
  // is needed for it. The loop below relies on all rows being done when this returns. A row that
  // may not be walked leaves its element unset.
  scan::each_side_by_side(rows.size(), scan::rows_side_by_side(), [&](size_t i) {
    if (state.may_walk_row(rows[i].path))
      sizes[i] = scan::off_own_folders(
          rows[i].path, scan::parts_holding_out(rows[i].path, rows[i].held_out, state, skip_node_modules), state);
  });
  scan::CategoryData out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!sizes[i]) continue;
    const NamedPath& r = rows[i];
    scan::SizeAndItems measured = std::move(*sizes[i]);
    // Without patterns the row stays whole and gives at most one item, rated as the caller asked.
    if (r.known.empty()) {
      add_row_item(out, r.name, r.path, reclaim, std::move(measured));
      continue;
    }
    // Both totals are rebuilt from the parts. With known "pip", parts "pip" of 30 and "foo" of 10
    // give the row an item of 30 and Other Cache Folders one of 10.
    scan::SizeAndItems known, other;
    for (auto& part : measured.items) {
      scan::SizeAndItems& to = is_known_part(part.name, r.known) ? known : other;
      to.total += part.size;
      to.items.push_back(std::move(part));
    }
    add_row_item(out, r.name, r.path, reclaim, std::move(known));
    // Shares the row's path but is rated judgment whatever class the caller passed. If one half
    // has no parts, its total is zero and add_row_item drops it.
    add_row_item(out, kOtherCacheFolders, r.path, Reclaim::Judgment, std::move(other));
  }
  return out;
}

// read_where_kept is needed for more than finding other folders: it also gives a caches folder
// elsewhere its own hold-outs and known patterns.
scan::CategoryData scan_system_junk_rows(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan_row_items(read_where_kept(home, system_junk_definitions(home)), state, skip_node_modules, Reclaim::Free);
}

// Skips read_where_kept, because trash_locations has already asked the platform for its folders.
scan::CategoryData scan_trash(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan_row_items(trash_locations(home), state, skip_node_modules, Reclaim::Free);
}

scan::CategoryData scan_developer_junk(const std::string& home, bool xcode_installed, scan::ScanState& state,
                                       bool skip_node_modules) {
  return scan_row_items(read_where_kept(home, developer_definitions(home, xcode_installed)), state, skip_node_modules);
}

scan::CategoryData scan_developer_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan_row_items(read_where_kept(home, developer_definitions(home)), state, skip_node_modules);
}

scan::CategoryData scan_ai_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan_row_items(read_where_kept(home, ai_definitions(home)), state, skip_node_modules);
}

// The class passed here is the table's default, meant for rows that set none of their own.
scan::CategoryData scan_ide_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan::scan_cache_definitions(read_where_kept(home, ide_cache_definitions(home)), kIdeReclaim, state,
                                      skip_node_modules);
}

// Apps and logs share a class and are joined into one scan; recordings are rated judgment and need
// a second call.
scan::CategoryData scan_ai_app_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  std::vector<CacheDefinition> rows = read_where_kept(home, ai_app_cache_definitions(home));
  for (auto& r : read_where_kept(home, agent_log_definitions(home))) rows.push_back(std::move(r));
  scan::CategoryData out = scan::scan_cache_definitions(rows, kAiAppReclaim, state, skip_node_modules);
  scan::CategoryData recordings =
      scan::scan_cache_definitions(read_where_kept(home, agent_recording_definitions(home)), kRecordingReclaim,
                                   state, skip_node_modules);
  for (auto& item : recordings.items) out.items.push_back(std::move(item));
  // Moving the items across does not touch out.size, so without this line the category would
  // report less than its items add up to.
  out.size += recordings.size;
  return out;
}

scan::CategoryData scan_creative_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan::scan_cache_definitions(read_where_kept(home, creative_cache_definitions(home)), kCreativeReclaim, state,
                                      skip_node_modules);
}

// Free is only the default here: the recovery dumps and Mail rows carry their own judgment rating.
scan::CategoryData scan_app_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan::scan_cache_definitions(read_where_kept(home, app_cache_definitions(home)), kAppReclaim, state,
                                      skip_node_modules);
}

// Passes judgment as the default, and no row in this table sets another class.
scan::CategoryData scan_vm_images(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  return scan::scan_cache_definitions(read_where_kept(home, vm_image_definitions(home)), kVmReclaim, state,
                                      skip_node_modules);
}

}  // namespace catalogue
