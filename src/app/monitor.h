// The free-space monitor: while switched on, checks the measured disk
// (disk_status::measured_disk) once a minute and posts "Low disk space" when free space drops below the
// threshold. After a notice it stays quiet until free space is back at the
// re-arm level, or the re-notify interval passed while space stays low.
// Settings live in MonitorState and in monitor_config.json.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/json.h"
#include "base/lock.h"
#include "base/result.h"

namespace monitor {

inline constexpr const char* kConfigFile = "monitor_config.json";
inline constexpr const char* kNoticeTitle = "Low disk space";
// The notice's body is the platform's low_space_notice_body.
inline constexpr std::chrono::seconds kCheckInterval{60};

// Stored and sent with the keys in this order; a missing key takes its default.
struct MonitorConfig {
  bool monitor_enabled = false;
  uint64_t threshold_bytes = 1'073'741'824;  // free space strictly below this is low
  uint64_t rearm_bytes = 1'610'612'736;      // free space at or above this re-arms
  uint64_t renotify_hours = 6;
  uint64_t last_notified_at = 0;  // Unix seconds
};

base::Json to_json(const MonitorConfig& c);

// The settings plus whether the next low reading notifies at once (never
// saved; false at start-up).
struct MonitorRuntime {
  MonitorConfig config;
  bool notice_armed = false;
};

struct MonitorState {
  base::PoisonLock<MonitorRuntime> runtime;

  explicit MonitorState(MonitorConfig loaded) : runtime(MonitorRuntime{loaded, false}) {}
};

// The file's text: indented JSON, no final line break.
std::string config_text(const MonitorConfig& c);
// All defaults unless `text` is one JSON object whose known keys each
// appear once with the right type (unknown keys are ignored).
MonitorConfig parse_config(std::string_view text);

base::Result<std::string> config_path(const app::App& app);
MonitorConfig load_config(const app::App& app);  // never fails: defaults on any failure
base::Status save_config(const app::App& app, const MonitorConfig& c);

// A copy of the settings; the poisoned-lock text when the lock is broken.
base::Result<MonitorConfig> get_monitor_config(MonitorState& state);

// false also when the lock is broken or the state is not registered.
bool is_monitor_enabled(const app::App& app);

// Sets the switch (switching on arms the notice) and saves it. A failed
// save is returned at once with memory already changed. Otherwise the tray
// menu is rebuilt and switching on also turns launch at login on.
base::Result<MonitorConfig> apply_monitor_enabled(const app::App& app, bool enabled);

// One check of the measured disk's free space (the startup disk on macOS,
// the home folder's on Linux). `df` runs and the notice is
// posted without holding the monitor's lock.
void tick(const app::App& app);

// The monitor thread's body: wait a minute, check, for as long as
// keep_going() says (forever for the application).
void monitor_loop(const app::App& app, const std::function<bool()>& keep_going);

// Starts the detached monitor thread with its own copy of the handle.
void start_monitor_thread(app::App& app);

}  // namespace monitor
