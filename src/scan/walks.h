// The sizing walks. Every size the application shows for files on disk comes
// from allocated_size and these walks. They walk by directory descriptor,
// never follow symbolic links inside a tree, pass over whatever cannot be
// read, and never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "scan/progress.h"
#include "scan/records.h"

namespace scan {

inline constexpr uint32_t kMaxDepth = 16;

// The smaller of blocks * 512 (saturating) and the length.
uint64_t allocated_size(const struct stat& st);

// Folder names never entered ("CloudStorage", "Mobile Documents"), and with
// the skip flag also "node_modules" and ".git".
bool is_skipped_dir_name(std::string_view name, bool skip_node_modules);

uint64_t get_dir_size_recursive(const std::string& dir, ScanState& state, uint32_t depth,
                                bool skip_node_modules);

struct SizeAndItems {
  uint64_t total = 0;
  std::vector<SubItem> items;  // largest first, stable
};

SizeAndItems get_directory_size_and_items(const std::string& dir, ScanState& state, bool skip_node_modules);

uint64_t simple_dir_size_bounded(const std::string& dir, uint32_t depth);

uint64_t size_path(const std::string& path, ScanState& state, bool skip_node_modules);

std::optional<SubItem> sub_item_for_path(const std::string& path, ScanState& state, bool skip_node_modules);

struct CachedChild {
  std::string name;
  std::string path;
  uint64_t size = 0;
  bool is_dir = false;
};

SubItem sub_item_from_cache(CachedChild child);

CategoryItem report_only_item(const std::string& name, const std::string& path, uint64_t size);

// Stable sort, largest first.
void sort_largest_first(std::vector<SubItem>& items);
void sort_largest_first(std::vector<CategoryItem>& items);

}  // namespace scan
