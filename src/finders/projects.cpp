#include "finders/projects.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "platform/platform.h"

namespace projects {

namespace {

constexpr std::string_view kMarkers[] = {".git",          "package.json", "Cargo.toml", "requirements.txt",
                                         "pyproject.toml", "composer.json", "Gemfile",   "go.mod",
                                         "pubspec.yaml"};

bool skipped(const std::string& name) {
  return base::starts_with(name, ".") || name == "Library" || name == "node_modules";
}

// The marker test on the folder's own listing; a marker that is a link
// counts when it leads somewhere.
bool has_marker(const std::string& folder, const std::vector<fswalk::StatEntry>& listing) {
  for (const auto& e : listing) {
    if (base::ends_with(e.name, ".xcodeproj")) return true;
    for (std::string_view m : kMarkers)
      if (e.name == m) {
        if (e.kind != fswalk::Kind::Link || fswalk::exists(base::join(folder, e.name))) return true;
        break;
      }
  }
  return false;
}

// `listing` is the folder's own, read once for both the marker test and the
// search below it.
void collect(const fswalk::LazyFolder& dir, const std::string& path, const fswalk::StatList& listing, uint32_t depth,
             scan::ScanState& state, std::vector<std::string>& list, fswalk::Listings* listings) {
  if (depth > 3 || state.cancel_requested() || !listing) return;
  for (const auto& e : *listing) {
    if (skipped(e.name) || e.kind != fswalk::Kind::Dir) continue;
    std::string child = base::join(path, e.name);
    state.notify_progress(child, 0);
    fswalk::LazyFolder sub(dir, e.name);
    fswalk::StatList sub_listing = fswalk::list_folder(listings, sub, child);
    // A folder that cannot be listed may still hold a marker that can be reached.
    if (sub_listing ? has_marker(child, *sub_listing) : is_project_dir(child)) {
      list.push_back(child);
      continue;
    }
    if (depth + 1 > 3 || state.cancel_requested()) continue;
    collect(sub, child, sub_listing, depth + 1, state, list, listings);
  }
}

uint64_t newest(const fswalk::Folder& dir, uint32_t depth, uint32_t& budget) {
  if (depth == 3 || budget == 0) return 0;
  auto listing = fswalk::entries(dir);
  if (!listing) return 0;
  uint64_t best = 0;
  for (const auto& e : *listing) {
    if (budget == 0) break;
    --budget;
    if (base::starts_with(e.name, ".") || e.name == "venv" || e.name == "target" || e.name == "vendor" ||
        e.name == "node_modules")
      continue;
    if (e.kind == fswalk::Kind::File) {
      struct stat st;
      if (::fstatat(dir.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        best = std::max(best, fswalk::unix_seconds(st.st_mtim));
    } else if (e.kind == fswalk::Kind::Dir) {
      fswalk::Folder sub = fswalk::open_child(dir, e.name);
      if (sub.ok()) best = std::max(best, newest(sub, depth + 1, budget));
    }
  }
  return best;
}

}  // namespace

std::vector<std::string> project_scan_roots(const std::string& home, const std::vector<std::string>& volume_roots) {
  const platform::EverydayFolders everyday = platform::everyday_folders(home);
  std::vector<std::string> candidates = {base::join(home, "Development"), base::join(home, "Projects"),
                                         everyday.documents, everyday.desktop, base::join(home, "Sites")};
  candidates.insert(candidates.end(), volume_roots.begin(), volume_roots.end());
  std::vector<std::string> roots;
  for (auto& c : candidates)
    if (base::is_dir(c)) roots.push_back(std::move(c));
  return roots;
}

void collect_project_dirs(const std::string& folder, uint32_t depth, scan::ScanState& state,
                          std::vector<std::string>& list, fswalk::Listings* listings) {
  // The folder itself is reached by its path: a root that is a link is
  // searched when where it really is may be cleaned.
  if (depth > 3 || state.cancel_requested() || !state.may_walk(folder)) return;
  fswalk::LazyFolder dir(folder, true);
  collect(dir, folder, fswalk::list_folder(listings, dir, folder), depth, state, list, listings);
}

fswalk::TreeWay tree_way(const std::string& root) {
  return fswalk::TreeWay{root, 4, [](const std::string& name) { return !skipped(name); }, has_marker};
}

bool is_project_dir(const std::string& folder) {
  for (std::string_view m : kMarkers)
    if (fswalk::exists(base::join(folder, m))) return true;
  auto listing = fswalk::entries(fswalk::open_dir(folder, true));
  if (!listing) return false;
  for (const auto& e : *listing)
    if (base::ends_with(e.name, ".xcodeproj")) return true;
  return false;
}

uint64_t newest_source_mtime(const std::string& folder, uint32_t depth, uint32_t& budget) {
  if (depth == 3 || budget == 0) return 0;
  return newest(fswalk::open_dir(folder, true), depth, budget);
}

}  // namespace projects
