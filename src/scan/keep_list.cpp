/*
 * Turns keep entries into one index, answers path questions from it and thins out scan results.
 * The constructor fills the set, the sorted list and the length table together, and no other
 * method changes them. Each lookup brings the asked path to the same form first, then tests its
 * leading parts or searches the sorted entries. The functions that take a vector build an index
 * for the call; apply_keep_list builds one for all findings.
 */
#include "scan/keep_list.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"

namespace scan {

namespace {

// Record paths are bytes; the page only ever saw (and sends back) their text.
std::string comparison_form(const std::string& path) { return base::normalize_for_compare(base::lossy_utf8(path)); }

// The same, as the path itself when that is its comparison form already
// (valid text, no backslash, no trailing "/"), else made in `made`.
std::string_view comparison_form(const std::string& path, std::string& made) {
  // The returned view points into `path` or into `made`, so both must outlive it.
  if ((path.empty() || path.back() != '/') && path.find('\\') == std::string::npos && base::is_valid_utf8(path))
    return path;
  made = comparison_form(path);
  return made;
}

}  // namespace

KeepIndex::KeepIndex(const std::vector<std::string>& keep) {
  for (const auto& entry : keep) {
    std::string made;
    const std::string_view k = comparison_form(entry, made);
    // "/a" and "/a/" share one form: the set refuses the second, so sorted_ has no repeats and two
    // lists compare equal whatever their order.
    if (!k.empty() && entries_.emplace(k).second) sorted_.emplace_back(k);
  }
  std::sort(sorted_.begin(), sorted_.end());
  for (const auto& k : sorted_) {
    if (k.size() >= lengths_.size()) lengths_.resize(k.size() + 1);
    lengths_[k.size()] = true;
  }
}

bool KeepIndex::keeps(const std::string& path) const {
  if (empty()) return false;
  std::string made;
  return keeps_form(comparison_form(path, made));
}

bool KeepIndex::holds(const std::string& path) const {
  if (empty()) return false;
  std::string made;
  return holds_form(comparison_form(path, made));
}

bool KeepIndex::touches(const std::string& path) const {
  if (empty()) return false;
  std::string made;
  const std::string_view p = comparison_form(path, made);
  return keeps_form(p) || holds_form(p);
}

bool KeepIndex::keeps_form(std::string_view p) const {
  // An entry keeps the path when it is the path or ends where a "/" of the
  // path follows.
  auto is_entry = [&](std::string_view part) {
    // The size test guards the index: with "/a/b" as the longest entry lengths_ has five slots,
    // numbered 0 to 4.
    return part.size() < lengths_.size() && lengths_[part.size()] && entries_.find(part) != entries_.end();
  };
  if (is_entry(p)) return true;
  // Starting at 1 skips the leading "/": "/a/b/c" tries "/a", then "/a/b". Cutting only at a "/"
  // stops entry "/a/b" from keeping "/a/bc".
  for (size_t slash = p.find('/', 1); slash != std::string_view::npos; slash = p.find('/', slash + 1))
    if (is_entry(p.substr(0, slash))) return true;
  return false;
}

bool KeepIndex::holds_form(std::string_view p) const {
  if (p.empty()) return false;
  // The entries under the path sort right after the path and its "/".
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), p, [](const std::string& entry, std::string_view path) {
    // entry < path + "/"
    const int c = std::string_view(entry).substr(0, path.size()).compare(path);
    if (c != 0) return c < 0;
    // For path "/a" and entries "/a", "/a-b", "/a/x", the first two count as smaller and the
    // search lands on "/a/x". The cast matches the byte order of std::sort, which puts bytes from
    // 0x80 up after "/".
    return entry.size() == path.size() || static_cast<unsigned char>(entry[path.size()]) < '/';
  });
  // With nothing under "/a" the search can stop at the end or at a neighbour such as "/ab", so the
  // hit is checked again.
  return it != sorted_.end() && it->size() > p.size() && it->compare(0, p.size(), p) == 0 && (*it)[p.size()] == '/';
}

bool holds_kept(const std::string& path, const std::vector<std::string>& keep) { return KeepIndex(keep).holds(path); }

bool touches_kept(const std::string& path, const std::vector<std::string>& keep) {
  return KeepIndex(keep).touches(path);
}

bool path_is_kept(const std::string& path, const std::vector<std::string>& keep) {
  return KeepIndex(keep).keeps(path);
}

bool filter_category_keep(CategoryItem& item, const KeepIndex& keep) {
  if (keep.keeps(item.path)) return false;
  if (item.sub_items.empty()) return false;
  const bool any_kept = std::any_of(item.sub_items.begin(), item.sub_items.end(),
                                    [&](const SubItem& s) { return keep.keeps(s.path); });
  // With no part kept, the item's size stays as it came and is not summed again.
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
    // The filter trims an item's parts and size while deciding on it, so the block's sum has to
    // come after.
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
