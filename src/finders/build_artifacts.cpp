/*
 * Measures build output that tools can recreate: folders inside projects, and Cargo target folders
 * shared between them. add_project_outputs walks each project, sizes its own output and collects
 * shared folders named in Cargo settings; finish_build_artifacts adds those named by the
 * environment and the home configuration, vets them and builds the final list. ProjectOutputs
 * carries the results from the first step to the second. Shared folders come from free-form
 * settings, so each must pass the Guard and the project checks before it is sized, whereas project
 * output is recognised by name.
 */
#include "finders/build_artifacts.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "finders/projects.h"
#include "scan/walks.h"
#include "platform/platform.h"

namespace build_artifacts {

namespace {

// Cargo's configuration is a few lines; a project from elsewhere may hold a
// pipe, a device or anything else under its name.
constexpr uint64_t kMaxConfigBytes = 1 << 20;

// Common words such as "target", "build" and "dist" count as output only beside a manifest of the
// matching tool; elsewhere they may be a user's own folders. The first three names are specific
// enough to need no such proof.
std::vector<std::string> output_names(const std::string& folder) {
  std::vector<std::string> names = {"__pycache__", ".next", ".nuxt"};
  if (fswalk::exists(base::join(folder, "Cargo.toml"))) names.push_back("target");
  if (fswalk::exists(base::join(folder, "package.json")) || fswalk::exists(base::join(folder, "pyproject.toml")))
    for (const char* n : {"build", "dist", ".turbo", ".parcel-cache", ".svelte-kit", ".nx/cache", ".angular/cache"})
      names.push_back(n);
  return names;
}

// realpath fails for a path that does not exist, for instance; the path is then compared as it was
// given.
std::string real_or_same(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

// Either folder lies within the other, by the paths as given or as resolved.
bool overlaps(const std::string& a, const std::string& ra, const std::string& b) {
  // The caller passes ra already resolved, so that one folder is not resolved again for each
  // project.
  std::string rb = real_or_same(b);
  return fswalk::path_within(a, b) || fswalk::path_within(b, a) || fswalk::path_within(ra, rb) ||
         fswalk::path_within(rb, ra);
}

}  // namespace

// Lists folders that a shared target must not contain. Being below one is allowed: with the home
// /Users/me, the guard refuses /Users but not /Users/me/target.
Guard guard_for_home(const std::string& home, const std::vector<std::string>& volume_roots) {
  Guard g;
  g.protected_roots.push_back(home);
  for (const char* name : {"Development", "Projects", "Documents", "Desktop", "Sites"})
    g.protected_roots.push_back(base::join(home, name));
  // The everyday folders by the names the desktop gives them, too.
  const platform::EverydayFolders everyday = platform::everyday_folders(home);
  // These may repeat names added above; that does no harm, as the list is just searched from start
  // to end.
  g.protected_roots.push_back(everyday.documents);
  g.protected_roots.push_back(everyday.desktop);
  for (const auto& v : volume_roots) g.protected_roots.push_back(v);
  g.protected_roots.push_back("/");
  return g;
}

// A setting can name any folder, so the folder must first show a marker file of a cache or of
// Cargo; either one is enough. The location tests then run on the path as given and as resolved,
// so a link cannot hide that the folder holds something protected.
bool shared_target_acceptable(const std::string& dir, const std::vector<std::string>& projects, const Guard& guard) {
  if (!fswalk::exists(base::join(dir, "CACHEDIR.TAG")) && !fswalk::exists(base::join(dir, ".rustc_info.json")))
    return false;
  std::string real = real_or_same(dir);
  for (const auto& p : guard.protected_roots)
    if (fswalk::path_within(p, dir) || fswalk::path_within(real_or_same(p), real)) return false;
  // Inside a project it is that project's own output; around one it would take the sources along.
  for (const auto& p : projects)
    if (overlaps(dir, real, p)) return false;
  return true;
}

// A small line reader, not a full TOML parser: it looks for target-dir in the [build] table and
// returns the first usable value. For the line target-dir = "/tmp/out" # note, the comment is cut,
// the key and the equals sign are removed, and the quotes are stripped, leaving /tmp/out.
std::optional<std::string> cargo_target_dir_override(const std::string& file) {
  auto read = base::read_regular_file(file, kMaxConfigBytes);
  if (!read) return std::nullopt;
  const std::string& text = *read;
  if (!base::is_valid_utf8(text)) return std::nullopt;

  bool in_build = false;
  for (const auto& raw : base::split_lines(text)) {
    std::string line = base::trim(std::string_view(raw).substr(0, raw.find('#')));
    if (line.empty()) continue;
    if (line[0] == '[') {
      // Each new table header sets this afresh, so a target-dir under another table is ignored.
      in_build = line == "[build]";
      continue;
    }
    if (!in_build || !base::starts_with(line, "target-dir")) continue;
    // 10 is the length of "target-dir".
    std::string_view rest = std::string_view(line).substr(10);
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
    if (rest.empty() || rest[0] != '=') return std::nullopt;
    std::string value = base::trim(rest.substr(1));
    size_t b = value.find_first_not_of("'\"");
    // A value that is empty or holds nothing but quotes names no folder, so the search goes on.
    // Past this point a character other than a quote exists, so the search from the end finds one
    // too.
    if (b == std::string::npos) continue;
    size_t e = value.find_last_not_of("'\"");
    value = value.substr(b, e - b + 1);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// Calls itself for sub-folders, starting at depth 0. Outputs are looked for at depths 0 to 2, but
// only 0 and 1 are listed for children: project/a/b/dist is found, project/a/b/c/dist is not. Both
// lists are appended to, so callers can gather several folders into one.
void collect_build_output(const std::string& folder, uint32_t depth, std::vector<std::string>& outputs,
                          std::vector<std::string>& shared_targets) {
  for (const auto& name : output_names(folder)) {
    std::string p = base::join(folder, name);
    if (base::is_dir(p)) outputs.push_back(p);
  }
  for (const char* cfg : {".cargo/config.toml", ".cargo/config"}) {
    auto value = cargo_target_dir_override(base::join(folder, cfg));
    if (!value) continue;
    // A relative value is taken from the folder that holds .cargo, not from .cargo itself.
    std::string p = base::starts_with(*value, "/") ? *value : base::join(folder, *value);
    if (base::is_dir(p)) shared_targets.push_back(p);
  }
  if (depth > 1) return;
  auto listing = fswalk::entries(fswalk::open_dir(folder, true));
  if (!listing) return;
  // Hidden folders, dependency folders and Cargo's output are not entered: they can be huge, and
  // projects inside them are not the user's own.
  for (const auto& e : *listing) {
    if (base::starts_with(e.name, ".") || e.name == "Pods" || e.name == "target" || e.name == "vendor" ||
        e.name == "node_modules")
      continue;
    std::string child = base::join(folder, e.name);
    if (base::is_dir(child)) collect_build_output(child, depth + 1, outputs, shared_targets);
  }
}

// Adds to found rather than replacing it. After a cancel, output already measured is kept,
// including that of a half-finished project.
void add_project_outputs(const std::vector<std::string>& projects, scan::ScanState& state, ProjectOutputs& found) {
  for (const auto& project : projects) {
    if (state.cancel_requested()) break;
    std::vector<std::string> outputs;
    collect_build_output(project, 0, outputs, found.shared);
    // Duplicates must go before sizing, or a folder reached twice would count twice in the
    // project's total.
    fswalk::sort_unique_paths(outputs);
    scan::CategoryItem item;
    for (const auto& dir : outputs) {
      if (state.cancel_requested()) break;
      uint64_t size = scan::get_dir_size_recursive(dir, state, 0, false);
      if (size == 0) continue;
      // Shown relative to the project, such as "packages/web/dist", so that equal folder names can
      // be told apart.
      auto rel = fswalk::relative_to(dir, project);
      item.sub_items.push_back(scan::SubItem{base::lossy_utf8(rel ? *rel : dir), base::lossy_utf8(dir), size,
                                             "directory", ""});
      item.size += size;
    }
    // A project without measurable output gets no item.
    if (item.size == 0) continue;
    scan::sort_largest_first(item.sub_items);
    item.category_name = base::lossy_utf8(base::file_name(project));
    item.path = base::lossy_utf8(project);
    item.explanation = kProjectExplanation;
    item.reclaim = scan::Reclaim::Costly;
    found.items.push_back(std::move(item));
  }
}

// Runs both steps in a row; a caller that collects project outputs itself can call the second one
// directly.
scan::CategoryData scan_build_artifacts(const std::vector<std::string>& projects, const std::string& home,
                                        scan::ScanState& state, const Guard& guard) {
  ProjectOutputs found;
  add_project_outputs(projects, state, found);
  return finish_build_artifacts(std::move(found), projects, home, state, guard);
}

// Takes found by value and empties it. The projects are needed again here to refuse shared folders
// that overlap one of them.
scan::CategoryData finish_build_artifacts(ProjectOutputs found, const std::vector<std::string>& projects,
                                          const std::string& home, scan::ScanState& state, const Guard& guard) {
  std::vector<std::string> shared;
  const char* env = std::getenv("CARGO_TARGET_DIR");
  if (env && base::is_valid_utf8(env) && !base::trim(env).empty()) shared.push_back(env);
  for (const char* cfg : {".cargo/config.toml", ".cargo/config"})
    if (auto v = cargo_target_dir_override(base::join(home, cfg))) shared.push_back(*v);
  // Runs before the folders from the projects are added, as those were already tested in
  // collect_build_output.
  std::erase_if(shared, [](const std::string& p) { return !base::is_dir(p); });
  for (auto& dir : found.shared) shared.push_back(std::move(dir));

  scan::CategoryData out;
  out.items = std::move(found.items);
  fswalk::sort_unique_paths(shared);
  // One folder named two ways (a relative path, a link) is sized and offered
  // once, under its plainest name.
  std::vector<std::pair<std::string, std::string>> unique;  // (real, as named)
  for (const auto& dir : shared) {
    std::string real = real_or_same(dir);
    // Compared by resolved path; the shortest name wins. On macOS, where /tmp is a link to
    // /private/tmp, the names /private/tmp/out and /tmp/out give one entry, shown as /tmp/out.
    auto it = std::find_if(unique.begin(), unique.end(), [&](const auto& u) { return u.first == real; });
    if (it == unique.end())
      unique.emplace_back(real, dir);
    else if (dir.size() < it->second.size())
      it->second = dir;
  }
  for (const auto& [real, dir] : unique) {
    if (state.cancel_requested()) break;
    bool in_project = false;
    for (const auto& p : projects)
      in_project = in_project || fswalk::path_within(real, real_or_same(p));
    // Both refusals come before the size walk, so no time is spent measuring a folder that will
    // not be offered.
    if (in_project || !shared_target_acceptable(dir, projects, guard)) continue;
    uint64_t size = scan::get_dir_size_recursive(dir, state, 0, false);
    if (size == 0) continue;
    std::string text = base::lossy_utf8(dir);
    scan::CategoryItem item{kSharedName, text, size, {scan::SubItem{text, text, size, "directory", ""}},
                            kSharedExplanation, scan::Reclaim::Costly};
    out.items.push_back(std::move(item));
  }
  // Projects and shared folders are ranked together, and the total is taken from the finished list
  // so that it matches what is shown.
  scan::sort_largest_first(out.items);
  for (const auto& i : out.items) out.size += i.size;
  return out;
}

}  // namespace build_artifacts
