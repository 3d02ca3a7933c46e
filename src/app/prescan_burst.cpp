#include "app/prescan_burst.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

bool Burst::should_stop() const {
  if (base::now() >= deadline) return true;
  if (!app.prescan) return true;
  if (app.prescan->user_busy.load()) return true;
  return !switched_on(*app.prescan);
}

void Burst::pause_if_due() {
  if (base::now() - last_pause < kWorkSlice) return;
  base::sleep_for(kPause);
  last_pause = base::now();
}

std::pair<bool, uint64_t> Burst::index_dir(const std::string& folder, uint32_t level) {
  return index_at(AT_FDCWD, folder, folder, level);
}

std::pair<bool, uint64_t> Burst::index_at(int parent_fd, const std::string& name, const std::string& folder,
                                          uint32_t level) {
  if (level > kDeepestRead) return {true, 0};
  if (should_stop()) return {false, 0};
  PrescanState& state = *app.prescan;
  const std::string key = base::lossy_utf8(folder);

  struct stat st;
  const uint64_t mt = ::fstatat(parent_fd, name.c_str(), &st, 0) == 0 ? mtime_seconds(st) : 0;

  if (level >= 1) {
    if (auto g = state.cache.lock()) {
      auto it = (*g)->dirs.find(key);
      if (it != (*g)->dirs.end() && is_fresh(it->second, mt, started_at)) return {true, it->second.sz};
    }
  }

  // Roots may be reached through a link (a home folder moved elsewhere);
  // nothing below them is.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (level == 0 ? 0 : O_NOFOLLOW);
  int fd = ::openat(parent_fd, name.c_str(), flags);
  if (fd < 0) return {true, 0};
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return {true, 0};
  }
  struct DirCloser {
    DIR* d;
    ~DirCloser() { ::closedir(d); }
  } closer{dir};

  const bool keep_children = level <= kDeepestWithChildren;
  uint64_t total = 0;
  std::vector<PrescanChild> children;  // paths left empty: rebuilt from the key on lookup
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
      type = S_ISREG(est.st_mode) ? DT_REG : S_ISDIR(est.st_mode) ? DT_DIR : DT_LNK;
    }
    const std::string path = child_path(folder, entry);
    if (type == DT_REG) {
      if (!scan::is_safe_path(path)) continue;
      uint64_t size = 0;
      if (have_stat || ::fstatat(fd, entry.c_str(), &est, AT_SYMLINK_NOFOLLOW) == 0) size = scan::allocated_size(est);
      total += size;
      if (keep_children) children.push_back(PrescanChild{base::lossy_utf8(entry), "", size, false});
    } else if (type == DT_DIR) {
      if (entry == "Mobile Documents" || entry == "CloudStorage" || !scan::is_safe_path(path)) continue;
      auto [go_on, bytes] = index_at(fd, entry, path, level + 1);
      if (!go_on) return {false, 0};
      total += bytes;
      if (keep_children && bytes > 0) children.push_back(PrescanChild{base::lossy_utf8(entry), "", bytes, true});
    }
    pause_if_due();
  }

  if (level > kDeepestStored) return {true, total};

  CachedDir cached;
  cached.sz = total;
  cached.at = started_at;
  cached.mt = mt;
  if (keep_children && children.size() <= kMostChildren) {
    std::stable_sort(children.begin(), children.end(),
                     [](const PrescanChild& a, const PrescanChild& b) { return a.s > b.s; });
    cached.ch = std::move(children);
  }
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
  last_report = now;
  base::Json payload = base::Json::object();
  payload["path"] = base::text(text);
  payload["indexed"] = state.indexed_dirs.load();
  (void)platform::emit("prescan-progress", base::dump_json(payload));
}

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
  for (const auto& root : roots)
    if (!burst.index_dir(root, 0).first) break;

  state.active.store(false);
  state.last_run_at.store(unix_seconds_or_zero());
  if (auto g = state.current_path.lock()) (*g)->clear();
  emit_active(false);

  if (burst.stored == 0) return;
  if (auto g = state.cache.lock()) {
    auto& dirs = (*g)->dirs;
    if (dirs.size() > kMostFolders) {
      std::vector<std::pair<std::string, uint64_t>> ages;
      ages.reserve(dirs.size());
      for (const auto& [key, dir] : dirs) ages.emplace_back(key, dir.at);
      std::stable_sort(ages.begin(), ages.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      for (size_t i = 0; i < ages.size() - kMostFolders; ++i) dirs.erase(ages[i].first);
    }
    state.indexed_dirs.store(dirs.size());
  }
  save_cache(app);
}

void index_loop(const app::App& app, std::chrono::nanoseconds first_wait, const std::function<bool()>& keep_going) {
  base::sleep_for(first_wait);
  while (keep_going()) {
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
  app::App handle = app;
  app::spawn_detached("prescan-index", [handle, first_wait] {
    if (platform::services().set_thread_background) platform::services().set_thread_background();
    index_loop(handle, first_wait, [] { return true; });
  });
}

}  // namespace prescan
