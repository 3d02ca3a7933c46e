// The keep list: paths the user wants left alone. A path is kept when it
// equals a keep entry or lies under one, both compared as text in their
// comparison form (backslashes as "/", trailing "/" removed); an entry that
// becomes empty that way keeps nothing. Nothing is resolved here; the clean
// compares where a request really is with where the entries really are as
// well (read_keep_list).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scan/records.h"

namespace scan {

// The keep list in its comparison form, made once for many lookups: a path
// is looked up by itself and by each folder above it, the entries under it
// in their sorted order, so each lookup costs about the same however long
// the list is.
class KeepIndex {
 public:
  KeepIndex() = default;
  explicit KeepIndex(const std::vector<std::string>& keep);

  bool empty() const { return sorted_.empty(); }
  // Both hold the same entries: each keeps, holds and touches just what the
  // other does.
  bool operator==(const KeepIndex& other) const { return sorted_ == other.sorted_; }
  bool keeps(const std::string& path) const;    // path_is_kept
  bool holds(const std::string& path) const;    // holds_kept
  bool touches(const std::string& path) const;  // touches_kept

 private:
  // Looked up by views of a path's leading part, without copying it.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  bool keeps_form(std::string_view p) const;
  bool holds_form(std::string_view p) const;

  std::unordered_set<std::string, Hash, std::equal_to<>> entries_;
  std::vector<std::string> sorted_;
  // The lengths the entries have: a leading part of any other length is
  // no entry, and is not looked up.
  std::vector<bool> lengths_;
};

bool path_is_kept(const std::string& path, const std::vector<std::string>& keep);

// A keep entry lies strictly under the path: removing the path would take
// the kept one with it.
bool holds_kept(const std::string& path, const std::vector<std::string>& keep);

// path_is_kept or holds_kept: removing the path would remove something kept.
bool touches_kept(const std::string& path, const std::vector<std::string>& keep);

// Drops kept findings and kept parts of findings and sums every block's size
// again. With a non-empty list, findings without parts (the report-only
// ones among them) go too. An empty list changes nothing. Snapshots are
// never touched.
void apply_keep_list(ScanResults& results, const std::vector<std::string>& keep);

// One finding: false when it is to be dropped; otherwise its kept parts are
// removed and its size becomes the sum of the parts left.
bool filter_category_keep(CategoryItem& item, const std::vector<std::string>& keep);
bool filter_category_keep(CategoryItem& item, const KeepIndex& keep);

}  // namespace scan
