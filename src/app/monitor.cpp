#include "app/monitor.h"

#include <algorithm>
#include <limits>
#include <set>

#include "app/disk_status.h"
#include "app/prescan.h"
#include "app/threads.h"
#include "app/tray.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "platform/platform.h"

namespace monitor {

namespace {

constexpr const char* kKeys[] = {"monitorEnabled", "thresholdBytes", "rearmBytes", "renotifyHours", "lastNotifiedAt"};

bool read_u64(const base::Json& j, const char* key, uint64_t* out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number_unsigned()) return false;
  *out = it->get<uint64_t>();
  return true;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

}  // namespace

base::Json to_json(const MonitorConfig& c) {
  base::Json j = base::Json::object();
  j["monitorEnabled"] = c.monitor_enabled;
  j["thresholdBytes"] = c.threshold_bytes;
  j["rearmBytes"] = c.rearm_bytes;
  j["renotifyHours"] = c.renotify_hours;
  j["lastNotifiedAt"] = c.last_notified_at;
  return j;
}

std::string config_text(const MonitorConfig& c) { return base::dump_json_pretty(to_json(c)); }

MonitorConfig parse_config(std::string_view text) {
  // A known key given twice rejects the whole file; the parser alone would
  // keep the last one.
  bool duplicate = false;
  std::set<std::string> seen;
  auto on_event = [&](int depth, base::Json::parse_event_t event, base::Json& parsed) {
    if (event == base::Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const std::string& k = parsed.get_ref<const std::string&>();
      if (std::find(std::begin(kKeys), std::end(kKeys), k) != std::end(kKeys) && !seen.insert(k).second)
        duplicate = true;
    }
    return true;
  };
  base::Json j = base::Json::parse(text.begin(), text.end(), on_event, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object() || duplicate) return {};
  MonitorConfig c;
  if (auto it = j.find("monitorEnabled"); it != j.end()) {
    if (!it->is_boolean()) return {};
    c.monitor_enabled = it->get<bool>();
  }
  if (!read_u64(j, "thresholdBytes", &c.threshold_bytes) || !read_u64(j, "rearmBytes", &c.rearm_bytes) ||
      !read_u64(j, "renotifyHours", &c.renotify_hours) || !read_u64(j, "lastNotifiedAt", &c.last_notified_at))
    return {};
  return c;
}

base::Result<std::string> config_path(const app::App& app) { return prescan::data_file(app, kConfigFile); }

MonitorConfig load_config(const app::App& app) {
  auto path = config_path(app);
  if (!path) return {};
  auto bytes = base::read_regular_file(*path, prescan::kMaxConfigBytes);
  if (!bytes) return {};
  return parse_config(*bytes);
}

base::Status save_config(const app::App& app, const MonitorConfig& c) {
  auto path = config_path(app);
  if (!path) return base::err(path.error());
  return base::write_file_atomic(*path, config_text(c));
}

base::Result<MonitorConfig> get_monitor_config(MonitorState& state) {
  auto g = state.runtime.lock();
  if (!g) return base::err(base::kPoisoned);
  return (*g)->config;
}

bool is_monitor_enabled(const app::App& app) {
  if (!app.monitor) return false;
  auto g = app.monitor->runtime.lock();
  return g && (*g)->config.monitor_enabled;
}

base::Result<MonitorConfig> apply_monitor_enabled(const app::App& app, bool enabled) {
  if (!app.monitor) return base::err(base::kPoisoned);
  MonitorConfig copy;
  {
    auto g = app.monitor->runtime.lock();
    if (!g) return base::err(base::kPoisoned);
    (*g)->config.monitor_enabled = enabled;
    if (enabled) (*g)->notice_armed = true;
    copy = (*g)->config;
  }
  base::Status saved = save_config(app, copy);
  if (!saved) return base::err(saved.error());
  tray::rebuild_menu(app);
  if (enabled) {
    // Launch at login comes with the monitor, but not over the user's own
    // "off" in the desktop's startup settings: that stays as they left it.
    auto& svc = platform::services();
    bool turned_off = svc.autostart_turned_off_by_user && svc.autostart_turned_off_by_user();
    if (!turned_off && svc.autostart_enable) (void)svc.autostart_enable();
  }
  return copy;
}

void tick(const app::App& app) {
  if (!app.monitor) return;
  {
    auto g = app.monitor->runtime.lock();
    if (!g || !(*g)->config.monitor_enabled) return;
  }
  auto usage = disk_status::read_disk_status_at(disk_status::measured_disk());
  if (!usage) return;
  const uint64_t free = usage->free;

  MonitorConfig to_save;
  bool post = false;
  {
    auto g = app.monitor->runtime.lock();
    // Switched off (or broken) while df ran: this reading no longer counts.
    if (!g || !(*g)->config.monitor_enabled) return;
    MonitorRuntime& rt = **g;
    if (free < rt.config.threshold_bytes) {
      const int64_t clock_now = base::unix_now();
      const uint64_t now = clock_now < 0 ? 0 : static_cast<uint64_t>(clock_now);
      const uint64_t since = rt.config.last_notified_at > now ? 0 : now - rt.config.last_notified_at;
      const bool due = rt.notice_armed || since >= saturating_mul(rt.config.renotify_hours, 3600);
      if (!due) return;
      // A notice that cannot be posted still counts as posted.
      rt.notice_armed = false;
      rt.config.last_notified_at = now;
      to_save = rt.config;
      post = true;
    } else if (free >= rt.config.rearm_bytes) {
      rt.notice_armed = true;
    }
  }
  if (!post) return;
  if (platform::services().notify) (void)platform::services().notify(kNoticeTitle, platform::texts().low_space_notice_body);
  (void)save_config(app, to_save);
}

void monitor_loop(const app::App& app, const std::function<bool()>& keep_going) {
  while (keep_going()) {
    base::sleep_for(kCheckInterval);
    tick(app);
  }
}

void start_monitor_thread(app::App& app) {
  app::App handle = app;
  app::spawn_detached("disk-monitor", [handle] { monitor_loop(handle, [] { return true; }); });
}

}  // namespace monitor
