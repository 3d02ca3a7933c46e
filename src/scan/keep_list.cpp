#include "scan/keep_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/paths.h"
#include "base/text.h"

namespace scan {

namespace {

// Record paths are bytes; the page only ever saw (and sends back) their text.
std::string comparison_form(const std::string& path) { return base::normalize_for_compare(base::lossy_utf8(path)); }

}  // namespace

KeepIndex::KeepIndex(const std::vector<std::string>& keep) {
  for (const auto& entry : keep) {
    std::string k = comparison_form(entry);
    if (!k.empty() && entries_.insert(k).second) sorted_.push_back(std::move(k));
  }
  std::sort(sorted_.begin(), sorted_.end());
}

bool KeepIndex::keeps(const std::string& path) const {
  if (empty()) return false;
  // An entry keeps the path when it is the path or ends where a "/" of the
  // path follows.
  const std::string p = comparison_form(path);
  if (entries_.count(p)) return true;
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
    if (entries_.count(p.substr(0, slash))) return true;
  return false;
}

bool KeepIndex::holds(const std::string& path) const {
  if (empty()) return false;
  const std::string p = comparison_form(path);
  if (p.empty()) return false;
  // The entries under the path sort right after the path and its "/".
  const std::string under = p + "/";
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), under);
  return it != sorted_.end() && it->compare(0, under.size(), under) == 0;
}

bool KeepIndex::touches(const std::string& path) const { return keeps(path) || holds(path); }

bool holds_kept(const std::string& path, const std::vector<std::string>& keep) { return KeepIndex(keep).holds(path); }

bool touches_kept(const std::string& path, const std::vector<std::string>& keep) {
  return KeepIndex(keep).touches(path);
}

bool path_is_kept(const std::string& path, const std::vector<std::string>& keep) {
  return KeepIndex(keep).keeps(path);
}

std::vector<std::string> real_keep_entries(const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& entry : keep) {
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) continue;
    if (char* real = ::realpath(entry.c_str(), nullptr)) {
      out.emplace_back(real);
      std::free(real);
      continue;
    }
    const std::string name = base::file_name(entry);
    if (name.empty() || name == "." || name == "..") continue;
    if (char* real = ::realpath(base::parent(entry).c_str(), nullptr)) {
      out.push_back(base::join(real, name));
      std::free(real);
    }
  }
  return out;
}

bool filter_category_keep(CategoryItem& item, const KeepIndex& keep) {
  if (keep.keeps(item.path)) return false;
  if (item.sub_items.empty()) return false;
  const bool any_kept = std::any_of(item.sub_items.begin(), item.sub_items.end(),
                                    [&](const SubItem& s) { return keep.keeps(s.path); });
  if (!any_kept) return true;
  std::erase_if(item.sub_items, [&](const SubItem& s) { return keep.keeps(s.path); });
  if (item.sub_items.empty()) return false;
  uint64_t size = 0;
  for (const auto& s : item.sub_items) size = add_sizes(size, s.size);
  item.size = size;
  return true;
}

bool filter_category_keep(CategoryItem& item, const std::vector<std::string>& keep) {
  return filter_category_keep(item, KeepIndex(keep));
}

void apply_keep_list(ScanResults& results, const std::vector<std::string>& keep_list) {
  if (keep_list.empty()) return;
  const KeepIndex keep(keep_list);
  for (auto& block : categories_of(results)) {
    std::erase_if(block.data->items, [&](CategoryItem& item) { return !filter_category_keep(item, keep); });
    uint64_t size = 0;
    for (const auto& item : block.data->items) size = add_sizes(size, item.size);
    block.data->size = size;
  }
  for (LargeFilesData* files : {&results.large_files, &results.old_files}) {
    std::erase_if(files->items, [&](const LargeFileItem& f) { return keep.keeps(f.path); });
    uint64_t size = 0;
    for (const auto& f : files->items) size = add_sizes(size, f.size);
    files->size = size;
  }
}

}  // namespace scan
