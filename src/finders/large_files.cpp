/*
 * Walks a folder tree and puts its regular files into two lists owned by the caller, by allocated
 * size and, for the smaller ones, by age. scan_large_files checks the starting folder, then Walk
 * descends depth first and appends as it goes, so a cancelled scan leaves what was found so far.
 * tree_way describes the same walk with the same name rule, so the two must change together.
 */
#include "finders/large_files.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "scan/walks.h"

namespace large_files {

namespace {

// Asked about files as well as folders, so a large file whose name starts with a dot is not
// reported either.
bool skipped(const std::string& n, bool skip_node_modules) {
  return base::starts_with(n, ".") || n == "Library" || n == "CloudStorage" || n == "Mobile Documents" ||
         (skip_node_modules && n == "node_modules");
}

struct Walk {
  const Limits& limits;
  uint64_t now;
  scan::ScanState& state;
  std::vector<scan::LargeFileItem>& large;
  std::vector<scan::LargeFileItem>& old;
  bool skip_node_modules;
  fswalk::Listings* listings;

  void folder(const fswalk::LazyFolder& dir, const std::string& path, uint32_t depth) {
    if (depth > limits.max_depth || state.cancel_requested()) return;
    auto listing = fswalk::list_folder(listings, dir, path);
    if (!listing) return;
    const uint64_t cut = std::min(limits.large_min, limits.old_min);
    for (const auto& e : *listing) {
      const std::string& n = e.name;
      if (skipped(n, skip_node_modules)) continue;
      if (e.kind == fswalk::Kind::Dir) {
        std::string child = base::join(path, n);
        // Told before the depth test, so folders one level below the deepest listed one are
        // reported too, though not entered.
        state.notify_progress(child, 0);
        if (depth + 1 > limits.max_depth || state.cancel_requested()) continue;
        folder(fswalk::LazyFolder(dir, n), child, depth + 1);
      } else if (e.kind == fswalk::Kind::File) {
        if (!e.has_stat || !S_ISREG(e.status.mode)) continue;
        const struct stat st = e.st();
        uint64_t size = scan::allocated_size(st);
        if (size < cut) continue;  // most files: no path made for them
        scan::LargeFileItem item{base::lossy_utf8(n), base::lossy_utf8(base::join(path, n)), size, "file",
                                 fswalk::unix_seconds(st.st_atim), fswalk::unix_seconds(st.st_mtim)};
        // Size decides first: with the default limits a 120 MiB file goes to the large list alone,
        // however old it is.
        if (size >= limits.large_min) {
          large.push_back(std::move(item));
        } else if (size >= limits.old_min) {
          // The later of the two times counts: a 60 MiB file changed two years ago but opened last
          // week is left out.
          uint64_t last = std::max(item.atime, item.mtime);
          uint64_t age = last > now ? 0 : now - last;
          if (age >= kOldAge) old.push_back(std::move(item));
        }
      }
    }
  }
};

}  // namespace

void scan_large_files(const std::string& folder, const Limits& limits, uint64_t now, scan::ScanState& state,
                      std::vector<scan::LargeFileItem>& large, std::vector<scan::LargeFileItem>& old,
                      uint32_t depth, bool skip_node_modules, fswalk::Listings* listings) {
  // may_walk is asked about the starting folder only; Walk does not ask again below it.
  if (depth > limits.max_depth || state.cancel_requested() || !state.may_walk(folder)) return;
  Walk w{limits, now, state, large, old, skip_node_modules, listings};
  w.folder(fswalk::LazyFolder(folder, true), folder, depth);
}

fswalk::TreeWay tree_way(const std::string& folder, uint32_t max_depth, bool skip_node_modules) {
  return fswalk::TreeWay{folder, max_depth,
                         [skip_node_modules](const std::string& name) { return !skipped(name, skip_node_modules); },
                         nullptr};
}

}  // namespace large_files
