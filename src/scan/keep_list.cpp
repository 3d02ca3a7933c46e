#include "scan/keep_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/paths.h"
#include "base/text.h"

namespace scan {

bool holds_kept(const std::string& path, const std::vector<std::string>& keep) {
  if (keep.empty()) return false;
  const std::string p = base::normalize_for_compare(base::lossy_utf8(path));
  if (p.empty()) return false;
  for (const auto& entry : keep) {
    const std::string k = base::normalize_for_compare(base::lossy_utf8(entry));
    if (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '/') return true;
  }
  return false;
}

bool touches_kept(const std::string& path, const std::vector<std::string>& keep) {
  return path_is_kept(path, keep) || holds_kept(path, keep);
}

bool path_is_kept(const std::string& path, const std::vector<std::string>& keep) {
  if (keep.empty()) return false;
  // Record paths are bytes; the page only ever saw (and sends back) their text.
  const std::string p = base::normalize_for_compare(base::lossy_utf8(path));
  for (const auto& entry : keep) {
    const std::string k = base::normalize_for_compare(base::lossy_utf8(entry));
    if (k.empty()) continue;
    if (p == k) return true;
    if (p.size() > k.size() && p.compare(0, k.size(), k) == 0 && p[k.size()] == '/') return true;
  }
  return false;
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

bool filter_category_keep(CategoryItem& item, const std::vector<std::string>& keep) {
  if (path_is_kept(item.path, keep)) return false;
  if (item.sub_items.empty()) return false;
  const bool any_kept = std::any_of(item.sub_items.begin(), item.sub_items.end(),
                                    [&](const SubItem& s) { return path_is_kept(s.path, keep); });
  if (!any_kept) return true;
  std::erase_if(item.sub_items, [&](const SubItem& s) { return path_is_kept(s.path, keep); });
  if (item.sub_items.empty()) return false;
  uint64_t size = 0;
  for (const auto& s : item.sub_items) size = add_sizes(size, s.size);
  item.size = size;
  return true;
}

void apply_keep_list(ScanResults& results, const std::vector<std::string>& keep) {
  if (keep.empty()) return;
  for (auto& block : categories_of(results)) {
    std::erase_if(block.data->items, [&](CategoryItem& item) { return !filter_category_keep(item, keep); });
    uint64_t size = 0;
    for (const auto& item : block.data->items) size = add_sizes(size, item.size);
    block.data->size = size;
  }
  for (LargeFilesData* files : {&results.large_files, &results.old_files}) {
    std::erase_if(files->items, [&](const LargeFileItem& f) { return path_is_kept(f.path, keep); });
    uint64_t size = 0;
    for (const auto& f : files->items) size = add_sizes(size, f.size);
    files->size = size;
  }
}

}  // namespace scan
