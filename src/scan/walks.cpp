#include "scan/walks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "base/descriptors.h"
#include "base/paths.h"
#include "scan/explanations.h"
#include "scan/path_rules.h"
#include "scan/walk_pool.h"
#include "platform/threads.h"

namespace scan {

uint64_t allocated_size(const struct stat& st) {
  const uint64_t blocks = st.st_blocks > 0 ? static_cast<uint64_t>(st.st_blocks) : 0;
  const uint64_t allocated = blocks >= (uint64_t{1} << 55) ? std::numeric_limits<uint64_t>::max() : blocks * 512;
  const uint64_t length = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return std::min(allocated, length);
}

namespace {

// The folder names the skip flag leaves out.
bool is_optional_skip(std::string_view name) { return name == "node_modules" || name == ".git"; }

}  // namespace

bool is_skipped_dir_name(std::string_view name, bool skip_node_modules) {
  if (name == "CloudStorage" || name == "Mobile Documents") return true;
  return skip_node_modules && is_optional_skip(name);
}

namespace {

// Folders inside a tree are opened relative to their parent and never
// through a symbolic link. The starting folder is opened by path and may be
// a link (size_path measures a link to a folder as that folder).
constexpr int kInnerDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kStartDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Files a helper counts before it hands their bytes to the ScanState.
constexpr unsigned kProgressBatch = 128;

void sat_add_to(std::atomic<uint64_t>& sink, uint64_t n) {
  uint64_t cur = sink.load(std::memory_order_relaxed);
  while (!sink.compare_exchange_weak(cur, add_sizes(cur, n), std::memory_order_relaxed)) {
  }
}

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

struct DirCloser {
  DIR* d;
  ~DirCloser() {
    if (d) closedir(d);
  }
};

}  // namespace

// Where the bytes of one measured tree go, with what the walk met in it, so
// the tree's size can serve later walks (see SizeMemo). Threads sharing the
// tree add to it.
struct walk_pool::Sink {
  std::atomic<uint64_t> bytes{0};
  std::atomic<int32_t> deepest{-1};        // depth of the deepest folder walked
  std::atomic<bool> cut{false};            // a folder lay past the depth limit
  std::atomic<bool> met_optional{false};   // a "node_modules" or ".git" folder, walked or not
};

namespace {

using walk_pool::Job;
using walk_pool::Pending;
using walk_pool::Rules;
using walk_pool::Sink;
using walk_pool::Task;

void reached(Sink& s, int32_t depth) {
  int32_t cur = s.deepest.load(std::memory_order_relaxed);
  while (cur < depth && !s.deepest.compare_exchange_weak(cur, depth, std::memory_order_relaxed)) {
  }
}

bool cancelled_by(const Rules& r) { return r.control && cancelled(*r.control); }

// Walks folders with one reused path buffer. A folder's files are counted
// as it is read; its subfolders are walked after it, and with a job the
// walker hands half of those still to walk to idle threads, as one task.
struct Walker {
  const Rules& rules;
  ScanState* state;
  Job* job;
  Sink* sink = nullptr;  // the tree being walked; where handed-out folders report
  const SizeMemo* memo = nullptr;  // sizes earlier walks of the scan measured
  std::string path;
  uint64_t pending = 0;
  unsigned pending_files = 0;
  // Subfolders met at each depth, reused from folder to folder.
  std::vector<Pending> levels[kMaxDepth + 1];
  // The raw listing of the folder being read.
  static constexpr size_t kNamesBytes = 32768;
  std::unique_ptr<char[]> names;

  Walker(const Rules& r, ScanState* s, Job* j) : rules(r), state(s), job(j), memo(s ? s->sizes.get() : nullptr) {}

  // Progress for one entry, reported at once.
  void notify_now(uint64_t bytes) {
    if (state) state->notify_progress(path, bytes);
  }

  void file_bytes(uint64_t bytes) {
    if (!state) return;
    if (!job) {
      state->notify_progress(path, bytes);
      return;
    }
    pending += bytes;
    if (++pending_files >= kProgressBatch) flush();
  }

  void flush() {
    if (!state || !job || pending_files == 0) return;
    state->notify_progress(path, pending);
    pending = 0;
    pending_files = 0;
  }

  // What an earlier walk of the scan measured of the folder `name` of `dfd`
  // (its path in `path`), when walking it at `depth` with these rules would
  // count the very same: the same folder, nothing past the limit from here,
  // and no folder the skip flag would treat otherwise.
  std::optional<MeasuredFolder> measured_before(int dfd, const std::string& name, uint32_t depth) const {
    auto known = memo->find(path);
    if (!known || depth + known->deepest > kMaxDepth) return std::nullopt;
    if (known->met_optional && known->skip_node_modules != rules.skip_node_modules) return std::nullopt;
    struct stat st;
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_dev != known->dev || st.st_ino != known->ino)
      return std::nullopt;
    return known;
  }

  bool wants_donation() const { return job && walk_pool::wants_tasks(); }

  bool donate(int dfd, std::vector<Pending>& folders, size_t from, size_t to, uint32_t depth);

  // Lists the opened folder `fd` (taken over), whose path is in `path`, at
  // `depth`; returns the allocated bytes counted for the caller.
  uint64_t walk(int fd, uint32_t depth) {
    const base::Fd dir(fd);
    const int dfd = fd;
    if (sink) reached(*sink, static_cast<int32_t>(depth));
    const size_t base_len = path.size();
    const bool need_slash = !path.empty() && path.back() != '/';
    const bool deeper = depth + 1 <= kMaxDepth;
    std::vector<Pending>* subs = deeper ? &levels[depth + 1] : nullptr;
    if (subs) subs->clear();
    uint64_t sum = 0;
    auto entry = [&](const char* name, unsigned char type) {
      struct stat st;
      bool have_st = false;
      if (type == DT_UNKNOWN) {
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        have_st = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        if (sink && is_optional_skip(name)) sink->met_optional.store(true, std::memory_order_relaxed);
        if (rules.skip_list && is_skipped_dir_name(name, rules.skip_node_modules)) return;
        // Folders deeper than the limit add nothing and are not opened.
        if (!subs) {
          if (sink) sink->cut.store(true, std::memory_order_relaxed);
          return;
        }
        subs->push_back(Pending{name, nullptr});
      } else if (type == DT_REG) {
        if (!have_st && fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (!S_ISREG(st.st_mode)) return;  // replaced since it was listed
        const uint64_t n = allocated_size(st);
        if (state) {
          path.resize(base_len);
          if (need_slash) path.push_back('/');
          path.append(name);
          file_bytes(n);
        }
        sum = add_sizes(sum, n);
      }
      // Links, sockets, devices and pipes are never followed or counted.
    };
    // Read straight from the descriptor into one buffer the walker keeps:
    // each folder is listed whole before its subfolders are walked. A read
    // error ends the listing with what was read.
    if (!names) names = std::make_unique<char[]>(kNamesBytes);
    (void)base::for_each_entry(dfd, names.get(), kNamesBytes, entry);
    path.resize(base_len);
    if (subs) sum = add_sizes(sum, walk_folders(dfd, *subs, depth + 1));
    return sum;
  }

  // Walks the subfolders of the open folder `dfd` (path in `path`), each at
  // `depth`. The cancel flag is read before each folder is opened.
  uint64_t walk_folders(int dfd, std::vector<Pending>& folders, uint32_t depth) {
    const size_t base_len = path.size();
    const bool need_slash = !path.empty() && path.back() != '/';
    uint64_t sum = 0;
    size_t end = folders.size();
    for (size_t i = 0; i < end; ++i) {
      if (end - i >= 2 && wants_donation()) {
        // The handed folders' parent is this folder, not the sibling walked last.
        path.resize(base_len);
        const size_t mid = i + (end - i) / 2;
        if (donate(dfd, folders, mid, end, depth)) end = mid;
      }
      if (cancelled_by(rules)) break;
      path.resize(base_len);
      if (need_slash) path.push_back('/');
      path.append(folders[i].name);
      if (memo) {
        if (auto known = measured_before(dfd, folders[i].name, depth)) {
          Sink* tree = folders[i].sink ? folders[i].sink : sink;
          if (tree) {
            reached(*tree, static_cast<int32_t>(depth + known->deepest));
            if (known->met_optional) tree->met_optional.store(true, std::memory_order_relaxed);
          }
          if (folders[i].sink) sat_add_to(folders[i].sink->bytes, known->bytes);
          else sum = add_sizes(sum, known->bytes);
          continue;
        }
      }
      const int cfd = openat(dfd, folders[i].name.c_str(), kInnerDirFlags);
      if (cfd < 0) continue;
      if (Sink* own = folders[i].sink) {
        Sink* outer = sink;
        sink = own;
        const uint64_t n = walk(cfd, depth);
        sink = outer;
        sat_add_to(own->bytes, n);
      } else {
        sum = add_sizes(sum, walk(cfd, depth));
      }
    }
    path.resize(base_len);
    return sum;
  }
};

}  // namespace

void walk_pool::run_task(Task& t) {
  Job& job = *t.job;
  Walker w(job.rules, job.state, &job);
  try {
    w.path = std::move(t.parent_path);
    w.walk_folders(t.parent_fd, t.folders, t.depth);
    w.flush();
  } catch (...) {
    // Out of memory: what these folders had counted is lost, the walk goes on.
  }
  close(t.parent_fd);
}

namespace {

bool Walker::donate(int dfd, std::vector<Pending>& folders, size_t from, size_t to, uint32_t depth) {
  const int parent = fcntl(dfd, F_DUPFD_CLOEXEC, 0);
  if (parent < 0) return false;
  try {
    Task t;
    t.parent_fd = parent;
    t.parent_path = path;
    t.depth = depth;
    t.job = job;
    t.folders.reserve(to - from);
    for (size_t i = from; i < to; ++i)
      t.folders.push_back(Pending{folders[i].name, folders[i].sink ? folders[i].sink : sink});
    walk_pool::hand_out(std::move(t));
  } catch (...) {
    close(parent);
    return false;
  }
  return true;
}

// Waits for every folder the job handed out, taking its own queued folders
// while it waits.
void finish(Job& job, Walker& w) {
  try {
    w.flush();
  } catch (...) {
  }
  walk_pool::finish(job);
}

using walk_pool::parallel;

// Walks an opened starting folder with the rules; on one thread or many.
// `tree` gets what the walk met (and the bytes of handed-out folders); a
// walk that ran out of memory is marked cut, so its size serves no other.
uint64_t run_walk(const Rules& rules, ScanState* state, const std::string& dir, int fd, uint32_t depth, Sink& tree) {
  if (!parallel()) {
    Walker w(rules, state, nullptr);
    w.sink = &tree;
    try {
      w.path = dir;
      return w.walk(fd, depth);
    } catch (...) {
      tree.cut = true;
      return 0;
    }
  }
  Job job;
  job.rules = rules;
  job.state = state;
  Walker w(rules, state, &job);
  w.sink = &tree;
  uint64_t n = 0;
  try {
    w.path = dir;
    n = w.walk(fd, depth);
  } catch (...) {
    tree.cut = true;
  }
  finish(job, w);
  return add_sizes(n, tree.bytes.load());
}

// Keeps a measured tree for the scan's later walks, when it is whole.
void remember(ScanState& state, const std::string& path, const struct stat& st, const Sink& tree, uint32_t depth,
              uint64_t bytes, bool skip_node_modules) {
  if (!state.sizes || state.cancel_requested() || tree.cut.load() || tree.deepest.load() < static_cast<int32_t>(depth))
    return;
  state.sizes->remember(path, MeasuredFolder{st.st_dev, st.st_ino, bytes,
                                             static_cast<uint32_t>(tree.deepest.load()) - depth,
                                             tree.met_optional.load(), skip_node_modules});
}

}  // namespace

void SizeMemo::remember(const std::string& path, const MeasuredFolder& folder) {
  std::unique_lock<std::shared_mutex> lock(mu_);
  if (folders_.size() >= kMostFolders && !folders_.count(path)) return;
  try {
    folders_[path] = folder;
  } catch (...) {
    return;  // out of memory: the folder is measured again when met
  }
  any_.store(true, std::memory_order_release);
}

std::optional<MeasuredFolder> SizeMemo::find(const std::string& path) const {
  if (!any_.load(std::memory_order_acquire)) return std::nullopt;
  std::shared_lock<std::shared_mutex> lock(mu_);
  auto it = folders_.find(path);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

uint64_t get_dir_size_recursive(const std::string& dir, ScanState& state, uint32_t depth, bool skip_node_modules) {
  if (depth > kMaxDepth || state.cancel_requested() || !state.may_walk(dir)) return 0;
  const int fd = open(dir.c_str(), kStartDirFlags);
  if (fd < 0) return 0;
  struct stat st;
  const bool known = state.sizes && fstat(fd, &st) == 0;
  const Rules rules{state.control.get(), true, skip_node_modules};
  Sink tree;
  const uint64_t n = run_walk(rules, &state, dir, fd, depth, tree);
  if (known) remember(state, dir, st, tree, depth, n, skip_node_modules);
  return n;
}

uint64_t simple_dir_size_bounded(const std::string& dir, uint32_t depth) {
  if (depth > kMaxDepth) return 0;
  const int fd = open(dir.c_str(), kStartDirFlags);
  if (fd < 0) return 0;
  const Rules rules{nullptr, false, false};
  Sink tree;
  return run_walk(rules, nullptr, dir, fd, depth, tree);
}

SizeAndItems get_directory_size_and_items(const std::string& dir, ScanState& state, bool skip_node_modules) {
  SizeAndItems out;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || state.cancel_requested() || !state.may_walk(dir)) return out;
  const int fd = open(dir.c_str(), kStartDirFlags);
  if (fd < 0) return out;
  DirCloser listing{fdopendir(fd)};
  if (!listing.d) {
    close(fd);
    return out;
  }
  const int dfd = dirfd(listing.d);

  const Rules rules{state.control.get(), true, skip_node_modules};
  const bool many = parallel();
  Job job;
  job.rules = rules;
  job.state = &state;
  Walker w(rules, &state, many ? &job : nullptr);

  // Child folders measure into counters of their own, which helpers may
  // still fill after the listing ends; a deque keeps their addresses.
  std::deque<Sink> folder_sizes;
  struct Child {
    SubItem item;
    Sink* folder_size;  // null for a file
  };
  std::vector<Child> children;
  std::vector<Pending> folders;
  bool whole = true;

  try {
    w.path = dir;
    const size_t base_len = w.path.size();
    const bool need_slash = !w.path.empty() && w.path.back() != '/';
    while (dirent* e = readdir(listing.d)) {
      const char* name = e->d_name;
      if (is_dot_or_dotdot(name)) continue;
      w.path.resize(base_len);
      if (need_slash) w.path.push_back('/');
      w.path.append(name);
      w.notify_now(0);
      unsigned char type = e->d_type;
      bool have_st = false;
      if (type == DT_UNKNOWN) {
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        have_st = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_REG) {
        if (!is_safe_path(w.path)) continue;
        if (!have_st && fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        const uint64_t n = allocated_size(st);
        w.notify_now(n);
        children.push_back({SubItem{name, w.path, n, "file", ""}, nullptr});
      } else if (type == DT_DIR) {
        if (is_skipped_dir_name(name, skip_node_modules) || !is_safe_path(w.path)) continue;
        Sink& size = folder_sizes.emplace_back();
        children.push_back({SubItem{name, w.path, 0, "directory", ""}, &size});
        folders.push_back(Pending{name, &size});
      }
    }
    // Each child folder is measured like get_dir_size_recursive from depth 0.
    w.path.resize(base_len);
    w.walk_folders(dfd, folders, 0);
  } catch (...) {
    // Out of memory: list what was measured so far, and keep none of it.
    whole = false;
  }
  if (many) finish(job, w);

  for (auto& c : children) {
    if (c.folder_size) {
      c.item.size = c.folder_size->bytes.load();
      struct stat child;
      if (whole && state.sizes && fstatat(dfd, c.item.name.c_str(), &child, AT_SYMLINK_NOFOLLOW) == 0)
        remember(state, c.item.path, child, *c.folder_size, 0, c.item.size, skip_node_modules);
      if (c.item.size == 0) continue;
    }
    out.total = add_sizes(out.total, c.item.size);
    out.items.push_back(std::move(c.item));
  }
  sort_largest_first(out.items);
  return out;
}

uint64_t size_path(const std::string& path, ScanState& state, bool skip_node_modules) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  if (!is_safe_path(path) || !state.may_walk(path)) return 0;
  state.notify_progress(path, 0);
  if (S_ISDIR(st.st_mode)) return get_dir_size_recursive(path, state, 0, skip_node_modules);
  if (stat(path.c_str(), &st) != 0) return 0;
  const uint64_t n = allocated_size(st);
  state.notify_progress(path, n);
  return n;
}

std::optional<SubItem> sub_item_for_path(const std::string& path, ScanState& state, bool skip_node_modules) {
  const uint64_t size = size_path(path, state, skip_node_modules);
  if (size == 0) return std::nullopt;
  std::string name = base::file_name(path);
  if (name.empty() || name == "..") name = path;
  return SubItem{std::move(name), path, size, base::is_dir(path) ? "directory" : "file", ""};
}

SubItem sub_item_from_cache(CachedChild child) {
  return SubItem{std::move(child.name), std::move(child.path), child.size, child.is_dir ? "directory" : "file", ""};
}

CategoryItem report_only_item(const std::string& name, const std::string& path, uint64_t size) {
  CategoryItem item;
  item.category_name = name;
  item.path = path;
  item.size = size;
  item.explanation = explanations::for_category(name);
  item.reclaim = Reclaim::ReportOnly;
  return item;
}

void sort_largest_first(std::vector<SubItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const SubItem& a, const SubItem& b) { return a.size > b.size; });
}

void sort_largest_first(std::vector<CategoryItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const CategoryItem& a, const CategoryItem& b) { return a.size > b.size; });
}

unsigned rows_side_by_side() { return std::min(walk_threads(), 4u); }

void each_side_by_side(size_t n, unsigned threads, const std::function<void(size_t)>& measure) {
  std::atomic<size_t> next{0};
  std::vector<std::exception_ptr> errors(n);
  auto take = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
      try {
        measure(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < std::min<size_t>(threads, n); ++t) {
    try {
      helpers.push_back(platform::start_thread("tolva-rows", take));
    } catch (...) {
      break;  // fewer threads
    }
  }
  take();
  for (auto& h : helpers) h.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace scan
