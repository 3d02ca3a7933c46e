#include "app/prescan.h"

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"
#include "scan/records.h"

namespace prescan {

base::Json to_json(const PrescanStatus& s) {
  base::Json j = base::Json::object();
  j["enabled"] = s.enabled;
  j["active"] = s.active;
  j["indexedDirs"] = s.indexed_dirs;
  j["lastRunAt"] = s.last_run_at;
  j["currentPath"] = base::text(s.current_path);
  return j;
}

PrescanState::PrescanState(bool enabled_value, const std::optional<std::string>& cache_bytes)
    : enabled(enabled_value) {
  if (!cache_bytes) return;
  if (auto parsed = parse_cache(*cache_bytes)) {
    indexed_dirs.store(parsed->dirs.size());
    *cache.lock_ignoring_poison() = std::move(*parsed);
  }
}

void PrescanState::insert(const std::string& key, CachedDir dir) {
  auto g = cache.lock();
  if (!g) return;
  auto [it, added] = (*g)->dirs.insert_or_assign(key, std::move(dir));
  (void)it;
  if (added) indexed_dirs.store((*g)->dirs.size());
}

UserBusyGuard::UserBusyGuard(const app::App& app) : state(app.prescan) {
  if (state) state->user_busy.store(true);
}

UserBusyGuard::~UserBusyGuard() {
  if (state) state->user_busy.store(false);
}

// --- files ---

base::Result<std::string> data_file(const app::App&, const std::string& name) {
  const auto& hook = platform::services().data_dir;
  if (!hook) return base::err("no data folder");
  auto dir = hook();
  if (!dir) return base::err(dir.error());
  if (auto made = base::make_dirs(*dir, 0700); !made) return base::err(made.error());
  return base::join(*dir, name);
}

bool parse_config(std::string_view bytes) {
  base::Json j = base::parse_json(bytes);
  if (j.is_discarded() || !j.is_object()) return true;
  auto it = j.find("prescanEnabled");
  if (it == j.end()) return true;
  if (!it->is_boolean()) return true;
  return it->get<bool>();
}

std::string config_json(bool enabled) {
  return std::string("{\n  \"prescanEnabled\": ") + (enabled ? "true" : "false") + "\n}";
}

bool load_config(const app::App& app) {
  auto path = data_file(app, kConfigFile);
  if (!path) return true;
  auto bytes = base::read_regular_file(*path, kMaxConfigBytes);
  if (!bytes) return true;
  return parse_config(*bytes);
}

std::optional<std::string> load_cache_bytes(const app::App& app) {
  auto path = data_file(app, kCacheFile);
  if (!path) return std::nullopt;
  auto bytes = base::read_regular_file(*path, kMaxCacheBytes);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

void save_cache(const app::App& app) {
  const auto& state = app.prescan;
  if (!state) return;
  auto path = data_file(app, kCacheFile);
  if (!path) return;
  std::lock_guard<std::mutex> order(state->save_mu);
  // Only the copy is made under the lock that answers from the index
  // need; the text is built after it.
  Cache snapshot;
  {
    auto g = state->cache.lock();
    if (!g) return;
    snapshot = **g;
  }
  (void)base::write_file_atomic(*path, cache_json(snapshot), 0600);
}

// --- invalidation ---

std::string normalise(std::string_view path) { return base::normalize_for_compare(path); }

bool is_affected(const std::string& key, const std::vector<std::string>& normalised) {
  const std::string k = normalise(key);
  for (const auto& p : normalised) {
    if (k == p) return true;
    if (k.size() > p.size() && k[p.size()] == '/' && base::starts_with(k, p)) return true;
    if (p.size() > k.size() && p[k.size()] == '/' && base::starts_with(p, k)) return true;
  }
  return false;
}

void invalidate(const app::App& app, const std::vector<std::string>& paths) {
  const auto& state = app.prescan;
  if (!state || paths.empty()) return;
  std::vector<std::string> normalised;
  normalised.reserve(paths.size());
  for (const auto& p : paths) normalised.push_back(normalise(base::lossy_utf8(p)));
  if (auto g = state->cache.lock()) {
    auto& dirs = (*g)->dirs;
    for (auto it = dirs.begin(); it != dirs.end();) {
      if (is_affected(it->first, normalised))
        it = dirs.erase(it);
      else
        ++it;
    }
    state->indexed_dirs.store(dirs.size());
  }
  save_cache(app);
}

// --- freshness and listings ---

uint64_t dir_mtime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec);
}

bool is_fresh(const CachedDir& dir, uint64_t current_mtime, std::optional<uint64_t> reference) {
  if (current_mtime > dir.at) return false;
  if (!reference) return true;
  uint64_t age = *reference > dir.at ? *reference - dir.at : 0;
  return age < kFreshSeconds;
}

namespace {

bool switch_on(PrescanState& state) {
  auto g = state.enabled.lock();
  return g && **g;
}

std::optional<uint64_t> now_seconds() {
  int64_t now = base::unix_now();
  if (now < 0) return std::nullopt;
  return static_cast<uint64_t>(now);
}

}  // namespace

std::optional<std::vector<PrescanChild>> cached_listing(const app::App& app, const std::string& folder) {
  const auto& state = app.prescan;
  if (!state || !switch_on(*state)) return std::nullopt;
  const std::string key = base::lossy_utf8(folder);
  const uint64_t mtime = dir_mtime(folder);
  const auto now = now_seconds();
  auto g = state->cache.lock();
  if (!g) return std::nullopt;
  auto it = (*g)->dirs.find(key);
  if (it == (*g)->dirs.end() || !is_fresh(it->second, mtime, now) || !it->second.ch) return std::nullopt;
  std::vector<PrescanChild> out = *it->second.ch;
  for (auto& c : out) c.path = base::join(key, c.n);
  return out;
}

void store_listing(const app::App& app, const std::string& folder, const std::vector<PrescanChild>& children) {
  const auto& state = app.prescan;
  if (!state || !switch_on(*state) || children.size() > kMaxStoredChildren) return;
  CachedDir d;
  for (const auto& c : children) d.sz = scan::add_sizes(d.sz, c.s);
  d.at = now_seconds().value_or(0);
  d.mt = dir_mtime(folder);
  d.ch = children;
  for (auto& c : *d.ch) c.path.clear();
  state->insert(base::lossy_utf8(folder), std::move(d));
}

// --- status ---

PrescanStatus get_prescan_status(PrescanState& state) {
  PrescanStatus s;
  s.enabled = switch_on(state);
  s.active = state.active.load();
  s.indexed_dirs = state.indexed_dirs.load();
  s.last_run_at = state.last_run_at.load();
  if (auto g = state.current_path.lock()) s.current_path = **g;
  return s;
}

base::Result<PrescanStatus> set_prescan_enabled(const app::App& app, bool enabled) {
  const auto& state = app.prescan;
  if (!state) return base::err("state not managed for field `state` on command `set_prescan_enabled`");
  {
    auto g = state->enabled.lock();
    if (!g) return base::err(base::kPoisoned);
    **g = enabled;
  }
  auto path = data_file(app, kConfigFile);
  if (!path) return base::err(path.error());
  if (auto w = base::write_file_atomic(*path, config_json(enabled), 0600); !w) return base::err(w.error());
  return get_prescan_status(*state);
}

}  // namespace prescan
