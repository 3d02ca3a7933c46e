#include "scan/generic_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "scan/explanations.h"
#include "scan/walks.h"

namespace scan {

namespace {

using catalogue::CacheDefinition;
using catalogue::CacheScanKind;

constexpr std::array<std::string_view, 18> kKnownCacheFolders = {
    "logs",           "Cache",          "GPUCache",          "Crashpad",           "Code Cache",
    "CachedData",     "ShaderCache",    "blob_storage",      "GrShaderCache",      "Service Worker",
    "DawnWebGPUCache", "DawnGraphiteCache", "GraphiteDawnCache", "CachedProfilesData", "GPUPersistentCache",
    "component_crx_cache", "CachedExtensionVSIXs", "extensions_crx_cache",
};
constexpr std::string_view kServiceWorker = "Service Worker";

constexpr std::array<std::string_view, 7> kStoreFolders = {
    "IndexedDB",       "Sync Data",       "Local Storage",           "Session Storage",
    "Extension State", "shared_proto_db", "Local Extension Settings",
};

constexpr uint32_t kSearchDepth = 3;

bool is_known_cache_folder(std::string_view name) {
  return std::find(kKnownCacheFolders.begin(), kKnownCacheFolders.end(), name) != kKnownCacheFolders.end();
}

// One entry of a listing: its name and whether it is a folder, judged either
// by the entry itself or by what a symbolic link points at.
struct Entry {
  std::string name;
  bool is_dir = false;
};

// Lists a folder (the folder itself is reached following links). Entries
// whose status cannot be read are passed over. nullopt on a listing error.
std::optional<std::vector<Entry>> list_folder(const std::string& folder, bool follow_entry_links) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<Entry> out;
  while (struct dirent* de = ::readdir(dir)) {
    std::string_view name(de->d_name);
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), de->d_name, &st, follow_entry_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.push_back({std::string(name), S_ISDIR(st.st_mode)});
  }
  ::closedir(dir);
  return out;
}

std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Path order, component by component, each compared byte-wise.
bool component_less(const std::string& a, const std::string& b) {
  const bool abs_a = !a.empty() && a.front() == '/';
  const bool abs_b = !b.empty() && b.front() == '/';
  if (abs_a != abs_b) return abs_a;  // the root component sorts first
  auto ca = components(a), cb = components(b);
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

std::string_view trim_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

// The name of a lost-folder part: its parent relative to the row folder,
// with " / " between components, or "lost" when there is no such path.
std::string lost_part_name(const std::string& row_path, const std::string& lost_path) {
  const std::string parent = base::parent(lost_path);
  std::string_view root = trim_trailing_slashes(row_path);
  std::string_view rest;
  if (root == "/") {
    if (parent.empty() || parent.front() != '/') return "lost";
    rest = std::string_view(parent).substr(1);
  } else {
    // Not base::strictly_under: an empty row path here admits any absolute parent.
    if (parent.size() <= root.size() + 1 || !base::starts_with(parent, root) || parent[root.size()] != '/')
      return "lost";
    rest = std::string_view(parent).substr(root.size() + 1);
  }
  std::string name;
  for (std::string_view c : components(rest)) {
    if (!name.empty()) name += " / ";
    name += base::lossy_utf8(c);
  }
  return name.empty() ? "lost" : name;
}

std::vector<SubItem> known_cache_parts(const std::string& folder, ScanState& state, bool skip) {
  std::vector<SubItem> parts;
  if (state.cancel_requested()) return parts;
  auto entries = list_folder(folder, /*follow_entry_links=*/false);
  if (!entries) return parts;
  for (const Entry& e : *entries) {
    if (!e.is_dir) continue;  // files, links and anything else are ignored
    const std::string name = base::lossy_utf8(e.name);
    if (!is_known_cache_folder(name)) continue;
    const std::string entry_path = base::join(folder, e.name);
    if (name == kServiceWorker) {
      // Only the CacheStorage child of "Service Worker" is a cache.
      if (auto part = sub_item_for_path(base::join(entry_path, "CacheStorage"), state, skip)) {
        part->name = "Service Worker/CacheStorage";
        part->confidence.clear();
        parts.push_back(std::move(*part));
      }
    } else if (auto part = sub_item_for_path(entry_path, state, skip)) {
      parts.push_back(std::move(*part));
    }
  }
  return parts;
}

std::vector<SubItem> named_subpath_parts(const CacheDefinition& row, ScanState& state, bool skip) {
  std::vector<SubItem> parts;
  for (const char* rel : row.mode.subpaths) {
    if (auto part = sub_item_for_path(base::join(row.path, rel), state, skip)) {
      part->name = rel;
      part->confidence.clear();
      parts.push_back(std::move(*part));
    }
  }
  return parts;
}

std::vector<SubItem> lost_folder_parts(const CacheDefinition& row, ScanState& state, bool skip) {
  std::vector<SubItem> parts;
  if (!base::is_dir(row.path)) return parts;
  std::vector<std::string> found;
  walk_for_stores(row.path, 0, found);
  std::stable_sort(found.begin(), found.end(), component_less);
  for (const std::string& lost : found) {
    if (state.cancel_requested()) break;
    if (auto part = sub_item_for_path(lost, state, skip)) {
      part->name = lost_part_name(row.path, lost);
      parts.push_back(std::move(*part));
    }
  }
  return parts;
}

uint64_t sum_sizes(const std::vector<SubItem>& parts) {
  uint64_t total = 0;
  for (const auto& p : parts) total += p.size;
  return total;
}

using Held = std::vector<std::vector<std::string>>;  // relative paths, by component

// The paths below `dir` that `pattern` names, each as its components. A
// wildcard component matches the names in a listing; only real folders are
// entered, and the last component may be anything that exists.
void expand_pattern(const std::string& dir, const std::vector<std::string_view>& pattern, size_t at,
                    std::vector<std::string>& rel, Held& out) {
  if (at == pattern.size()) {
    out.push_back(rel);
    return;
  }
  const bool last = at + 1 == pattern.size();
  auto take = [&](const std::string& name) {
    const std::string path = base::join(dir, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!last && !S_ISDIR(st.st_mode)) return;
    rel.push_back(name);
    expand_pattern(path, pattern, at + 1, rel, out);
    rel.pop_back();
  };
  const std::string component(pattern[at]);
  if (component == "." || component == "..") return;
  if (component.find_first_of("*?[") == std::string::npos) {
    take(component);
    return;
  }
  auto entries = list_folder(dir, /*follow_entry_links=*/false);
  if (!entries) return;
  for (const Entry& e : *entries)
    if (::fnmatch(component.c_str(), e.name.c_str(), FNM_PERIOD) == 0) take(e.name);
}

// Appends to `out` the parts of `dir` with the `held` paths taken out,
// their names prefixed with `prefix`.
void split_parts(const std::string& dir, const std::string& prefix, const Held& held, ScanState& state, bool skip,
                 std::vector<SubItem>& out) {
  std::map<std::string, Held> below;  // by child name; an empty path: the child itself
  for (const auto& h : held) below[h.front()].emplace_back(h.begin() + 1, h.end());
  for (const auto& [child, rest] : below) {
    const bool whole_child_held =
        std::any_of(rest.begin(), rest.end(), [](const std::vector<std::string>& r) { return r.empty(); });
    if (!whole_child_held) split_parts(base::join(dir, child), prefix + child + "/", rest, state, skip, out);
  }
  // Measured after the split folders, whose insides the walk then finds
  // already measured.
  for (SubItem& part : get_directory_size_and_items(dir, state, skip).items) {
    if (below.count(part.name)) continue;
    part.name = prefix + part.name;
    out.push_back(std::move(part));
  }
}

}  // namespace

SizeAndItems parts_holding_out(const std::string& dir, const std::vector<std::string>& held_out, ScanState& state,
                               bool skip_node_modules) {
  Held held;
  for (const std::string& pattern : held_out) {
    const auto parts = components(pattern);
    if (parts.empty() || (!pattern.empty() && pattern.front() == '/')) continue;
    std::vector<std::string> rel;
    expand_pattern(dir, parts, 0, rel, held);
  }
  if (held.empty()) return get_directory_size_and_items(dir, state, skip_node_modules);
  SizeAndItems out;
  split_parts(dir, "", held, state, skip_node_modules, out.items);
  sort_largest_first(out.items);
  out.total = sum_sizes(out.items);
  return out;
}

SizeAndItems off_own_folders(const std::string& row_folder, SizeAndItems measured, const ScanState& state) {
  if (!state.own) return measured;
  if (!state.may_walk_row(row_folder)) return {};
  std::erase_if(measured.items,
                [&](const SubItem& part) { return part.type == "directory" && !state.may_walk_row(part.path); });
  measured.total = sum_sizes(measured.items);
  return measured;
}

namespace {

// Calls fn(path, name) for each entry of `folder` that is a folder, links
// followed; the bounded searches below rely on their depth limit for loops.
template <class Fn>
void for_each_subfolder(const std::string& folder, Fn&& fn) {
  auto entries = list_folder(folder, /*follow_entry_links=*/true);
  if (!entries) return;
  for (const Entry& e : *entries)
    if (e.is_dir) fn(base::join(folder, e.name), e.name);
}

}  // namespace

void walk_for_stores(const std::string& folder, uint32_t depth, std::vector<std::string>& out) {
  if (depth >= kSearchDepth) return;
  for_each_subfolder(folder, [&](const std::string& path, const std::string& raw_name) {
    const std::string name = base::lossy_utf8(raw_name);
    // A storage-database folder is searched for "lost" folders only.
    if (std::find(kStoreFolders.begin(), kStoreFolders.end(), name) != kStoreFolders.end())
      walk_for_lost(path, 0, out);
    else
      walk_for_stores(path, depth + 1, out);
  });
}

void walk_for_lost(const std::string& folder, uint32_t depth, std::vector<std::string>& out) {
  if (depth >= kSearchDepth) return;
  for_each_subfolder(folder, [&](const std::string& path, const std::string& name) {
    if (name == "lost")
      out.push_back(path);
    else
      walk_for_lost(path, depth + 1, out);
  });
}

CategoryData scan_cache_definitions(const std::vector<CacheDefinition>& rows, Reclaim reclaim, ScanState& state,
                                    bool skip_node_modules) {
  // The rows side by side, each into its own place, then taken in row order.
  std::vector<std::optional<CategoryItem>> found(rows.size());
  each_side_by_side(rows.size(), rows_side_by_side(), [&](size_t i) {
    const CacheDefinition& row = rows[i];
    struct stat st {};
    const bool exists = ::stat(row.path.c_str(), &st) == 0;
    if (!exists && row.mode.kind != CacheScanKind::NamedSubpaths) return;
    // A row folder that leads into the user's own folders (linked to the
    // home folder, say) would list their files as its cache.
    if (exists && !state.may_walk_row(row.path)) return;

    std::vector<SubItem> parts;
    uint64_t size = 0;
    switch (row.mode.kind) {
      case CacheScanKind::KnownCacheFolders:
        parts = known_cache_parts(row.path, state, skip_node_modules);
        sort_largest_first(parts);
        size = sum_sizes(parts);
        break;
      case CacheScanKind::WholeFolder: {
        const std::vector<std::string> held(row.mode.held_out.begin(), row.mode.held_out.end());
        SizeAndItems measured = parts_holding_out(row.path, held, state, skip_node_modules);
        parts = std::move(measured.items);
        sort_largest_first(parts);
        size = measured.total;
        break;
      }
      case CacheScanKind::SinglePath:
        if (auto part = sub_item_for_path(row.path, state, skip_node_modules)) {
          size = part->size;
          parts.push_back(std::move(*part));
        }
        break;
      case CacheScanKind::NamedSubpaths:
        parts = named_subpath_parts(row, state, skip_node_modules);
        sort_largest_first(parts);
        size = sum_sizes(parts);
        break;
      case CacheScanKind::LostFolders:
        parts = lost_folder_parts(row, state, skip_node_modules);
        sort_largest_first(parts);
        size = sum_sizes(parts);
        break;
    }
    SizeAndItems kept = off_own_folders(row.path, {size, std::move(parts)}, state);
    if (kept.total == 0) return;

    CategoryItem item;
    item.category_name = row.name;
    item.path = base::lossy_utf8(row.path);
    item.size = kept.total;
    item.sub_items = std::move(kept.items);
    item.explanation = explanations::for_category(row.name);
    item.reclaim = row.reclaim.value_or(reclaim);
    found[i] = std::move(item);
  });
  CategoryData out;
  for (auto& item : found)
    if (item) {
      out.size += item->size;
      out.items.push_back(std::move(*item));
    }
  return out;
}

}  // namespace scan
