/*
 * Measures folder sizes in the background and keeps them in the shared prescan state. The index
 * thread alternates bursts and pauses; each burst walks the home folder and then the chosen
 * volumes depth first, and a folder is stored only once its whole tree has been read. Sizes travel
 * upwards split by depth, so that each ancestor can drop the levels too deep for it to count.
 * Entries stored earlier stand in for subfolders that are still fresh. Locks on the shared state
 * are taken briefly around single lookups or updates, not across the walk.
 */
#include "app/prescan_burst.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "app/prescan.h"
#include "app/threads.h"
#include "app/volumes.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "platform/platform.h"
#include "scan/path_rules.h"
#include "scan/walks.h"

namespace prescan {

namespace {

uint64_t unix_seconds_or_zero() {
  int64_t now = base::unix_now();
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

uint64_t mtime_seconds(const struct stat& st) { return st.st_mtime < 0 ? 0 : static_cast<uint64_t>(st.st_mtime); }

bool switched_on(PrescanState& state) {
  auto g = state.enabled.lock();
  return g && **g;
}

void emit_active(bool active) { (void)platform::emit("prescan-active", active ? "true" : "false"); }

// Avoids a doubled slash under a root that ends in one: "/" and "Users" give "/Users". The cache
// is keyed by exact path text, so "//Users" would be a separate entry.
std::string child_path(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

bool on_battery() {
  base::ToolOptions opts;
  opts.timeout = std::chrono::seconds(10);
  base::ToolRun run = base::run_tool("pmset", {"-g", "batt"}, opts);
  if (!run.completed()) return false;
  return base::contains(base::lossy_utf8(run.out), "Battery Power");
}

// The null check must stay ahead of the two reads through app.prescan; index_at also relies on it,
// dereferencing the pointer once this has returned false.
bool Burst::should_stop() const {
  if (base::now() >= deadline) return true;
  if (!app.prescan) return true;
  if (app.prescan->user_busy.load()) return true;
  return !switched_on(*app.prescan);
}

void Burst::pause_if_due() {
  if (base::now() - last_pause < kWorkSlice) return;
  base::sleep_for(kPause);
  // Read again after the sleep, so the pause is not counted as work. It does count against the
  // deadline, which is a fixed point in time.
  last_pause = base::now();
}

namespace {

using Depths = std::array<uint64_t, scan::kMaxDepth + 1>;

uint64_t sum_of(const Depths& d) {
  uint64_t total = 0;
  for (uint64_t b : d) total = scan::add_sizes(total, b);
  return total;
}

// A child's bytes seen from its parent: one level deeper, and the deepest
// level drops out.
void add_below(Depths& parent, const Depths& child) {
  // With child {5, 3, 0, ...} the parent gains 5 at level 1 and 3 at level 2. The child's last
  // element is not copied, being one level beyond what the parent counts.
  for (size_t k = 0; k + 1 < child.size(); ++k) parent[k + 1] = scan::add_sizes(parent[k + 1], child[k]);
}

// What a stored folder at `level` keeps of its depths: the deepest `level`
// of them, the only ones its ancestors (at most `level` levels up) tell apart.
std::vector<uint64_t> deepest_of(const Depths& d, uint32_t level) {
  std::vector<uint64_t> out;
  // At level 2 this keeps the last element, then the one before it: the parent drops the first of
  // these, the grandparent both. At level 0 nothing is kept.
  for (uint32_t i = 0; i < level && i + 1 < d.size(); ++i) out.push_back(d[d.size() - 1 - i]);
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

// A reused folder's depths: the deepest as kept, the rest counted in the
// folder itself (no ancestor within reach tells those levels apart).
Depths depths_of(const CachedDir& dir) {
  Depths d{};
  uint64_t deep = 0;
  for (size_t i = 0; i < dir.deep.size() && i + 1 < d.size(); ++i) {
    d[d.size() - 1 - i] = dir.deep[i];
    deep = scan::add_sizes(deep, dir.deep[i]);
  }
  // For sz 100 and deep {10, 5}, the last two levels get 10 and 5 and level 0 gets 85, so the sum
  // is again 100. The comparison prevents unsigned wraparound when the kept levels exceed sz.
  d[0] = dir.sz > deep ? dir.sz - deep : 0;
  return d;
}

}  // namespace

std::pair<bool, uint64_t> Burst::index_dir(const std::string& folder, uint32_t level) {
  Depths depths{};
  return index_at(AT_FDCWD, folder, folder, level, depths);
}

// Fills depths and returns their sum. A stop anywhere below returns at once through every caller,
// so the unfinished folder and its ancestors are not stored with partial sizes, while subfolders
// already finished stay in the cache for a later burst.
std::pair<bool, uint64_t> Burst::index_at(int parent_fd, const std::string& name, const std::string& folder,
                                          uint32_t level, Depths& depths) {
  // The caller passes the same array for one subfolder after another; without clearing, an early
  // return would add the previous subfolder's bytes again.
  depths.fill(0);
  if (level > kDeepestRead) return {true, 0};
  if (should_stop()) return {false, 0};
  PrescanState& state = *app.prescan;
  const std::string key = base::lossy_utf8(folder);

  struct stat st;
  // Taken before the entries are read, so a change in a later second of the walk leaves the stored
  // time behind the folder's real one.
  const uint64_t mt = ::fstatat(parent_fd, name.c_str(), &st, 0) == 0 ? mtime_seconds(st) : 0;

  // Roots are measured anew in each burst; only folders below them are reused. The lock ends with
  // this block, before the recursion.
  if (level >= 1) {
    if (auto g = state.cache.lock()) {
      auto it = (*g)->dirs.find(key);
      if (it != (*g)->dirs.end() && it->second.deep_known && is_fresh(it->second, mt, started_at)) {
        depths = depths_of(it->second);
        return {true, it->second.sz};
      }
    }
  }

  // Roots may be reached through a link (a home folder moved elsewhere);
  // nothing below them is.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (level == 0 ? 0 : O_NOFOLLOW);
  int fd = ::openat(parent_fd, name.c_str(), flags);
  // A folder that cannot be opened counts as zero and is not stored, but the walk goes on with its
  // siblings.
  if (fd < 0) return {true, 0};
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return {true, 0};
  }
  // Closes the stream on each return from the loop. closedir also closes fd, which must stay open
  // until then because entries are looked up relative to it.
  struct DirCloser {
    DIR* d;
    ~DirCloser() { ::closedir(d); }
  } closer{dir};

  const bool keep_children = level <= kDeepestWithChildren;
  std::vector<PrescanChild> children;  // paths left empty: rebuilt from the key on lookup
  Depths child_depths;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (should_stop()) return {false, 0};
    unsigned char type = e->d_type;
    struct stat est;
    bool have_stat = false;
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, entry.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
      have_stat = true;
      // Anything neither a file nor a folder is labelled as a link, which matches no branch below
      // and so adds nothing.
      type = S_ISREG(est.st_mode) ? DT_REG : S_ISDIR(est.st_mode) ? DT_DIR : DT_LNK;
    }
    const std::string path = child_path(folder, entry);
    if (type == DT_REG) {
      if (!scan::is_safe_path(path)) continue;
      uint64_t size = 0;
      if (have_stat || ::fstatat(fd, entry.c_str(), &est, AT_SYMLINK_NOFOLLOW) == 0) size = scan::allocated_size(est);
      depths[0] = scan::add_sizes(depths[0], size);
      if (keep_children) children.push_back(PrescanChild{base::lossy_utf8(entry), "", size, false});
    } else if (type == DT_DIR) {
      // These two names are matched at any depth; such folders are neither opened nor counted in
      // their ancestors' totals.
      if (entry == "Mobile Documents" || entry == "CloudStorage" || !scan::is_safe_path(path)) continue;
      auto [go_on, bytes] = index_at(fd, entry, path, level + 1, child_depths);
      if (!go_on) return {false, 0};
      add_below(depths, child_depths);
      if (keep_children && bytes > 0) children.push_back(PrescanChild{base::lossy_utf8(entry), "", bytes, true});
    }
    pause_if_due();
  }

  const uint64_t total = sum_of(depths);
  // Folders at level 6 and deeper only feed their ancestors' totals.
  if (level > kDeepestStored) return {true, total};

  CachedDir cached;
  cached.sz = total;
  cached.at = started_at;
  cached.mt = mt;
  // A list over the limit is dropped whole, not cut: with 251 children, ch stays unset and only
  // the total is kept.
  if (keep_children && children.size() <= kMostChildren) {
    std::stable_sort(children.begin(), children.end(),
                     [](const PrescanChild& a, const PrescanChild& b) { return a.s > b.s; });
    cached.ch = std::move(children);
  }
  cached.deep = deepest_of(depths, level);
  cached.deep_known = true;
  state.insert(key, std::move(cached));
  ++stored;
  report(folder);
  return {true, total};
}

void Burst::report(const std::string& folder) {
  PrescanState& state = *app.prescan;
  const std::string text = base::lossy_utf8(folder);
  if (auto g = state.current_path.lock()) **g = text;
  const base::Monotonic now = base::now();
  if (now - last_report < kReportEvery) return;
  const auto& visible = platform::services().window_visible;
  if (!visible) return;
  std::optional<bool> shown = visible("main");
  if (!shown || !*shown) return;
  // Moves only when an event is about to go out, so a window that becomes visible again need not
  // wait out a new interval.
  last_report = now;
  base::Json payload = base::Json::object();
  payload["path"] = base::text(text);
  payload["indexed"] = state.indexed_dirs.load();
  (void)platform::emit("prescan-progress", base::dump_json(payload));
}

namespace {

// Keeps the newest 50,000 folders and saves the file.
void trim_and_save(const app::App& app, PrescanState& state) {
  if (auto g = state.cache.lock()) {
    auto& dirs = (*g)->dirs;
    if (dirs.size() > kMostFolders) {
      std::vector<std::pair<std::string, uint64_t>> ages;
      ages.reserve(dirs.size());
      for (const auto& [key, dir] : dirs) ages.emplace_back(key, dir.at);
      std::stable_sort(ages.begin(), ages.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      // With 50,003 folders, the three with the oldest times go. The keys were copied into ages,
      // so erasing does not disturb this loop.
      for (size_t i = 0; i < ages.size() - kMostFolders; ++i) dirs.erase(ages[i].first);
    }
    state.indexed_dirs.store(dirs.size());
  }
  save_cache(app);
}

}  // namespace

void run_burst(const app::App& app, std::chrono::nanoseconds budget) {
  if (!app.prescan) return;
  PrescanState& state = *app.prescan;
  if (state.user_busy.load()) return;
  if (!switched_on(state)) return;

  state.active.store(true);
  emit_active(true);

  Burst burst;
  burst.app = app;
  const base::Monotonic start = base::now();
  burst.deadline = start + budget;
  burst.started_at = unix_seconds_or_zero();
  burst.last_pause = burst.last_report = start;

  std::vector<std::string> roots;
  if (auto home = scan::home_dir()) roots.push_back(*home);
  for (auto& r : volumes::selected_roots(app)) roots.push_back(std::move(r));
  // A false result means the whole burst must stop, so the remaining roots are left for a later
  // one; an unreadable root returns true and does not hold up the next.
  for (const auto& root : roots)
    if (!burst.index_dir(root, 0).first) break;

  // The save comes before the end is announced: the page asks the index
  // again when a burst ends, and that answer must not wait for the save.
  if (burst.stored > 0) trim_and_save(app, state);
  state.active.store(false);
  state.last_run_at.store(unix_seconds_or_zero());
  if (auto g = state.current_path.lock()) (*g)->clear();
  emit_active(false);
}

void index_loop(const app::App& app, std::chrono::nanoseconds first_wait, const std::function<bool()>& keep_going) {
  base::sleep_for(first_wait);
  while (keep_going()) {
    // Asked before each burst, so a change of power source during a burst or pause takes effect at
    // the next one.
    if (on_battery()) {
      run_burst(app, kBatteryBudget);
      base::sleep_for(kBatteryPause);
    } else {
      run_burst(app, kMainsBudget);
      base::sleep_for(kMainsPause);
    }
  }
}

void start_index_thread(app::App& app) { start_index_thread(app, kFirstWait); }

void start_index_thread(app::App& app, std::chrono::nanoseconds first_wait) {
  // The thread is detached and may outlive the caller's reference, so the lambda captures a copy.
  app::App handle = app;
  app::spawn_detached("prescan-index", [handle, first_wait] {
    if (platform::services().set_thread_background) platform::services().set_thread_background();
    index_loop(handle, first_wait, [] { return true; });
  });
}

}  // namespace prescan
