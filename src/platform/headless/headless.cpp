/*
 * Fills the platform's service table with functions that write requests into a shared Recorder
 * instead of acting on a desktop. install creates the recorder, binds it into each hook and
 * returns it, so the caller can set its flags, run the code and read the lists. The hooks share
 * ownership, so the recorder lives as long as one of them does, even if the caller drops the
 * result. They take the recorder's mutex, and code that reads the fields directly while hooks may
 * run must take it too.
 */
#include "platform/headless/headless.h"

namespace platform::headless {

// Returns copies, which stay valid when later events make the list grow.
std::vector<Event> Recorder::events_named(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<Event> out;
  for (const auto& e : events)
    if (e.name == name) out.push_back(e);
  return out;
}

// Forgets what was recorded but keeps the windows, the autostart flags, notify_fails and on_event,
// so a prepared setup outlasts a clear.
void Recorder::clear() {
  std::lock_guard<std::mutex> lock(mu);
  events.clear();
  notifications.clear();
  shown.clear();
  hidden.clear();
  tray_menus.clear();
  activation.clear();
  exits.clear();
}

std::shared_ptr<Recorder> install(bool with_main_window) {
  auto rec = std::make_shared<Recorder>();
  // false means hidden, not absent: without this entry window_visible gives no value and
  // show_window fails.
  if (with_main_window) rec->windows["main"] = false;
  Services& s = services();
  s.emit = [rec](const std::string& name, const std::string& payload) {
    Event e{name, payload};
    std::function<void(const Event&)> hook;
    {
      std::lock_guard<std::mutex> lock(rec->mu);
      rec->events.push_back(e);
      // Copied under the lock and called after it, so the hook may call events_named or emit again
      // without deadlocking on the mutex.
      hook = rec->on_event;
    }
    if (hook) hook(e);
    return base::Status::success();
  };
  s.window_visible = [rec](const std::string& label) -> std::optional<bool> {
    std::lock_guard<std::mutex> lock(rec->mu);
    auto it = rec->windows.find(label);
    if (it == rec->windows.end()) return std::nullopt;
    return it->second;
  };
  s.show_window = [rec](const std::string& label) -> base::Status {
    std::lock_guard<std::mutex> lock(rec->mu);
    // Noted before the lookup, so a request for an unknown window is recorded although it fails;
    // hide_window does the same.
    rec->shown.push_back(label);
    auto it = rec->windows.find(label);
    if (it == rec->windows.end()) return base::err("no window " + label);
    it->second = true;
    return base::Status::success();
  };
  s.hide_window = [rec](const std::string& label) -> base::Status {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->hidden.push_back(label);
    auto it = rec->windows.find(label);
    if (it == rec->windows.end()) return base::err("no window " + label);
    it->second = false;
    return base::Status::success();
  };
  s.set_activation_regular = [rec](bool regular) {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->activation.push_back(regular);
  };
  s.set_tray_menu = [rec](const std::vector<TrayMenuItem>& items) {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->tray_menus.push_back(items);
    return base::Status::success();
  };
  s.notify = [rec](const std::string& title, const std::string& body) -> base::Status {
    std::lock_guard<std::mutex> lock(rec->mu);
    // A forced failure leaves no record.
    if (rec->notify_fails) return base::err("notification service unavailable");
    rec->notifications.push_back({title, body});
    return base::Status::success();
  };
  // Only notes the status and returns, so the code that asked for the exit keeps running.
  s.exit = [rec](int status) {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->exits.push_back(status);
  };
  s.autostart_is_enabled = [rec]() -> base::Result<bool> {
    std::lock_guard<std::mutex> lock(rec->mu);
    return rec->autostart;
  };
  s.autostart_enable = [rec] {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->autostart = true;
    return base::Status::success();
  };
  s.autostart_disable = [rec] {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->autostart = false;
    return base::Status::success();
  };
  s.autostart_turned_off_by_user = [rec] {
    std::lock_guard<std::mutex> lock(rec->mu);
    return rec->autostart_turned_off;
  };
  return rec;
}

}  // namespace platform::headless
