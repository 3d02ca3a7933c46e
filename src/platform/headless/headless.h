// A desktop that records what the core asks of it: events with their JSON
// payloads, windows shown and hidden, tray menus, notifications, autostart.
// Tests and the headless driver install it in place of the real shell.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

struct Event {
  std::string name;
  std::string payload;  // compact JSON text
};

struct Notification {
  std::string title;
  std::string body;
};

struct Recorder {
  std::mutex mu;
  std::vector<Event> events;
  std::vector<Notification> notifications;
  std::vector<std::string> shown;   // labels, in order
  std::vector<std::string> hidden;  // labels, in order
  std::vector<std::vector<TrayMenuItem>> tray_menus;
  std::vector<bool> activation;  // each set_activation_regular call
  std::vector<int> exits;
  std::map<std::string, bool> windows;  // label -> visible; a label absent means no window
  bool autostart = false;
  bool autostart_turned_off = false;  // as a desktop's own settings leave it
  bool notify_fails = false;
  // Called (outside the lock) for every emitted event, e.g. to print it.
  std::function<void(const Event&)> on_event;

  std::vector<Event> events_named(const std::string& name);
  void clear();
};

// Installs the recorder's hooks over the current services (file and
// scheduling hooks stay as they are) and returns it. A window "main" exists,
// hidden, unless `with_main_window` is false.
std::shared_ptr<Recorder> install(bool with_main_window = true);

}  // namespace platform::headless
