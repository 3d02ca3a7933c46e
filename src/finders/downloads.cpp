#include "finders/downloads.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "scan/walks.h"
#include "platform/platform.h"

namespace downloads {

namespace {

constexpr const char* kLabels[3] = {"Downloads not touched in 3-12 months", "Downloads not touched in 1-2 years",
                                    "Downloads not touched in 2+ years"};

int bucket_for(uint64_t age) {
  if (age >= 63'072'000) return 2;
  if (age >= 31'536'000) return 1;
  if (age >= 7'776'000) return 0;
  return -1;
}

void walk(const fswalk::LazyFolder& dir, const std::string& path, uint64_t now, uint32_t depth,
          const scan::ScanState& state, Buckets& buckets, fswalk::Listings* listings) {
  if (depth > kDeepest || state.cancel_requested()) return;
  auto listing = fswalk::list_folder(listings, dir, path);
  if (!listing) return;
  for (const auto& e : *listing) {
    if (base::starts_with(e.name, ".")) continue;
    if (e.kind == fswalk::Kind::Dir) {
      if (depth + 1 > kDeepest || state.cancel_requested()) continue;
      walk(fswalk::LazyFolder(dir, e.name), base::join(path, e.name), now, depth + 1, state, buckets, listings);
    } else if (e.kind == fswalk::Kind::File) {
      if (!e.has_stat || !S_ISREG(e.status.mode)) continue;
      const struct stat st = e.st();
      uint64_t size = scan::allocated_size(st);
      if (size > kLargestListed) continue;
      uint64_t last = std::max(fswalk::unix_seconds(st.st_atim), fswalk::unix_seconds(st.st_mtim));
      if (last == 0) continue;
      int b = bucket_for(last > now ? 0 : now - last);
      if (b < 0) continue;
      buckets[b].push_back(
          scan::SubItem{base::lossy_utf8(e.name), base::lossy_utf8(base::join(path, e.name)), size, "file", ""});
    }
  }
}

}  // namespace

void collect_stale_downloads(const std::string& folder, uint64_t now, uint32_t depth, const scan::ScanState& state,
                             Buckets& buckets, fswalk::Listings* listings) {
  if (depth > kDeepest || state.cancel_requested() || !state.may_walk(folder)) return;
  walk(fswalk::LazyFolder(folder, true), folder, now, depth, state, buckets, listings);
}

scan::CategoryData scan_downloads_clutter(const std::string& home, uint64_t now, scan::ScanState& state,
                                          fswalk::Listings* listings) {
  scan::CategoryData out;
  std::string folder = platform::everyday_folders(home).downloads;
  if (!base::is_dir(folder) || state.cancel_requested()) return out;
  Buckets buckets;
  collect_stale_downloads(folder, now, 0, state, buckets, listings);
  for (size_t b = 0; b < buckets.size(); ++b) {
    auto& list = buckets[b];
    if (list.empty()) continue;
    scan::sort_largest_first(list);
    uint64_t total = 0;
    for (const auto& s : list) total += s.size;
    if (total == 0) continue;
    scan::CategoryItem item;
    item.category_name = std::string(kLabels[b]) + " (" + std::to_string(list.size()) + " files)";
    item.path = base::lossy_utf8(folder);
    item.size = total;
    item.sub_items = std::move(list);
    item.explanation = kExplanation;
    item.reclaim = scan::Reclaim::Judgment;
    out.size += total;
    out.items.push_back(std::move(item));
  }
  return out;
}

fswalk::TreeWay tree_way(const std::string& folder) {
  return fswalk::TreeWay{folder, kDeepest, [](const std::string& name) { return !base::starts_with(name, "."); },
                         nullptr};
}

}  // namespace downloads
