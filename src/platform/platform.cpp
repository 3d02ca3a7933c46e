/*
 * Holds the process-wide table of operating-system and desktop hooks, with thin functions that
 * call through it. services() builds the table from default_services() on first use and hands out
 * a mutable reference, so a hook assigned there is what later calls run. The wrappers look their
 * hook up on each call and give a fallback answer when it is empty, because calling an empty
 * std::function throws.
 */
#include "platform/platform.h"

#include "base/paths.h"
#include "platform/linux/linux.h"

namespace platform {

// Fills every hook, so a fresh table can be called without testing for empty ones. A hook added to
// Services needs a line here to keep that true.
Services default_services() {
  Services s;
  s.emit = [](const std::string&, const std::string&) { return base::Status::success(); };
  s.window_visible = [](const std::string&) -> std::optional<bool> { return std::nullopt; };
  s.show_window = [](const std::string&) { return base::Status(base::err("no window")); };
  s.hide_window = [](const std::string&) { return base::Status(base::err("no window")); };
  s.set_activation_regular = [](bool) {};
  s.create_tray = [](const TrayIcon&) { return base::Status::success(); };
  s.set_tray_menu = [](const std::vector<TrayMenuItem>&) { return base::Status::success(); };
  s.notify = [](const std::string&, const std::string&) {
    return base::Status(base::err("notifications are not available"));
  };
  s.exit = [](int) {};
  s.autostart_is_enabled = []() -> base::Result<bool> { return false; };
  s.autostart_enable = [] { return base::Status(base::err("launch at login is not available")); };
  // Succeeds although enabling fails: autostart_is_enabled answers false here, so the state asked
  // for already holds.
  s.autostart_disable = [] { return base::Status::success(); };
  s.autostart_turned_off_by_user = [] { return false; };
  s.data_dir = linux_os::data_dir;
  s.drive_roots = linux_os::drive_roots;
  s.mounts = linux_os::mount_table;
  s.mounting_identity = linux_os::mounting_identity;
  s.move_to_trash = linux_os::move_to_trash;
  s.start_trash_session = linux_os::start_trash_session;
  s.trash_locations = linux_os::trash_locations;
  s.trash_entry_removed = linux_os::trash_entry_removed;
  s.trash_emptied = linux_os::trash_emptied;
  s.has_full_disk_access = [] { return true; };
  s.open_full_disk_access_settings = [] { return base::Status(base::err(kNoFullDiskAccessText)); };
  s.find_installed_tool = linux_os::find_installed_tool;
  s.kept_places = [](const std::string& home, const std::string& path) { return linux_os::kept_places(home, path); };
  // docker_places() runs inside the lambda, so the places are worked out at each question, not
  // once when the table is built.
  s.docker_engine_may_answer = [] { return linux_os::docker_engine_may_answer(linux_os::docker_places()); };
  s.everyday_folders = linux_os::everyday_folders;
  s.own_folders = linux_os::own_folders;
  s.known_caches = linux_os::known_caches;
  s.measured_disk = linux_os::home_disk;
  s.system_name = linux_os::system_name;
  // Assigned by value: changing services().texts later leaves the shared set behind linux_texts()
  // as it was.
  s.texts = linux_texts();
  s.set_thread_background = linux_os::set_thread_background;
  s.set_thread_name = linux_os::set_thread_name;
  return s;
}

EverydayFolders plain_everyday_folders(const std::string& home) {
  return {base::join(home, "Downloads"), base::join(home, "Desktop"), base::join(home, "Documents")};
}

std::vector<std::string> kept_places(const std::string& home, const std::string& path) {
  const auto& hook = services().kept_places;
  return hook ? hook(home, path) : std::vector<std::string>{};
}

EverydayFolders everyday_folders(const std::string& home) {
  const auto& hook = services().everyday_folders;
  return hook ? hook(home) : plain_everyday_folders(home);
}

OwnFolders own_folders(const std::string& home) {
  const auto& hook = services().own_folders;
  // Without a hook, a home of "/home/ann" gives kept_whole {"/home/ann"} and an empty personal
  // list.
  return hook ? hook(home) : OwnFolders{{home}, {}};
}

std::vector<std::string> known_caches() {
  const auto& hook = services().known_caches;
  return hook ? hook() : std::vector<std::string>{};
}

Services& services() {
  static Services s = default_services();
  return s;
}

base::Status emit(const std::string& event, const std::string& payload_json) {
  const auto& hook = services().emit;
  // Reached only when the hook was cleared; the default one accepts the event, drops it and
  // reports success.
  if (!hook) return base::err("no event channel");
  return hook(event, payload_json);
}

}  // namespace platform
