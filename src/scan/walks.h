// The sizing walks. Every size the application shows for files on disk comes
// from allocated_size and these walks. They walk by directory descriptor,
// never follow symbolic links inside a tree, pass over whatever cannot be
// read, and never fail.
//
// A walk runs on its caller's thread and, when more than one walk thread is
// allowed, also on the helpers of a shared pool (walk_pool.h) that take
// whole folders off it. Results, sizes and the order of listings do not
// depend on the thread count. The helpers then hand bytes to the caller's
// ScanState (which serialises its own progress) in batches (still every
// byte, so bytesScanned only grows and the 50 ms throttle holds), and the
// walk returns only after every helper finished its part.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <functional>

#include "scan/progress.h"
#include "scan/records.h"

namespace scan {

inline constexpr uint32_t kMaxDepth = 16;

// How many threads one walk may use (the caller included). 0 restores the
// default: the CPUs this process may run on, at most 8. 1 walks on the
// caller's thread alone and reports every file to the ScanState one by one.
void set_walk_threads(unsigned n);
unsigned walk_threads();

// Runs `measure(i)` for each i below `n`, several at once on up to
// `threads` threads (the caller's among them; fewer when no more can start),
// and returns once every one has run: for rows measured one walk each, where
// a small walk alone leaves the walk threads idle. What the lowest i threw
// is thrown again.
void each_side_by_side(size_t n, unsigned threads, const std::function<void(size_t)>& measure);
// How many rows are measured at once: each walk spreads over the walk
// threads too, so a few keep them busy from one row's walk to the next.
unsigned rows_side_by_side();

// The smaller of blocks * 512 (saturating) and the length.
uint64_t allocated_size(const struct stat& st);

// Folder names never entered ("CloudStorage", "Mobile Documents"), and with
// the skip flag also "node_modules" and ".git".
bool is_skipped_dir_name(std::string_view name, bool skip_node_modules);

uint64_t get_dir_size_recursive(const std::string& dir, ScanState& state, uint32_t depth,
                                bool skip_node_modules);

// The folders one scan's walks measured whole, by path: a later walk of the
// same scan that meets one of them adds its size instead of walking it
// again, when that gives the very count the walk would make: the same
// folder (device and inode), no folder of it past the depth limit from
// where the later walk meets it, and none the later walk's skip flag would
// treat otherwise. Filled by get_dir_size_recursive (its folder) and
// get_directory_size_and_items (each child folder) when the state has one.
struct MeasuredFolder {
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t bytes = 0;
  uint32_t deepest = 0;            // levels of folders below it that were walked
  bool met_optional = false;       // it holds a "node_modules" or ".git" folder
  bool skip_node_modules = false;  // the skip flag it was measured with
};

class SizeMemo {
 public:
  // At most this many folders are kept; later ones are measured again.
  static constexpr size_t kMostFolders = 50'000;
  void remember(const std::string& path, const MeasuredFolder& folder);
  std::optional<MeasuredFolder> find(const std::string& path) const;

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, MeasuredFolder> folders_;
  std::atomic<bool> any_{false};
};

struct SizeAndItems {
  uint64_t total = 0;
  std::vector<SubItem> items;  // largest first, stable
};

SizeAndItems get_directory_size_and_items(const std::string& dir, ScanState& state, bool skip_node_modules);

// Folders measured ahead, each by get_directory_size_and_items as a job of
// its own on the walk threads, so one large folder does not hold up the
// rest and no thread idles while folders wait. The threads take them in the
// order given, after the folders running walks hand them. The measures are
// those of get_directory_size_and_items, whichever thread takes them.
class FoldersAhead {
 public:
  // Hands the folders over at once; `state` must outlive this.
  FoldersAhead(const std::vector<std::string>& dirs, ScanState& state, bool skip_node_modules);
  // Withdraws the folders no thread has taken and waits for those being measured.
  ~FoldersAhead();
  FoldersAhead(const FoldersAhead&) = delete;
  FoldersAhead& operator=(const FoldersAhead&) = delete;

  // Returns once the folders `which` are measured. Meanwhile the caller
  // measures those no thread has taken yet, and helps the threads that
  // measure the others.
  void wait(const std::vector<size_t>& which);
  // Folder `i`'s measure, once; rethrows what its measuring threw.
  SizeAndItems take(size_t i);

  struct Folder;

 private:
  std::vector<std::unique_ptr<Folder>> folders_;
};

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
