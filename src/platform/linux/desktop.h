// Desktop services of the Linux shell that need no GUI: launch at login as
// an XDG autostart entry, the single-instance lock, and opening an address
// with the desktop's default handler.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace platform::linux_os {

// $XDG_CONFIG_HOME/autostart/com.tolva.app.desktop (else ~/.config/...).
base::Result<std::string> autostart_entry_path();
// The entry starts `program` with the single argument "--hidden".
std::string autostart_entry_text(const std::string& program);
// Enabled: a regular entry that the desktop has not turned off.
base::Result<bool> autostart_is_enabled();
// Whether the user turned the entry off in the desktop's own startup
// settings, which keep the file and mark it (Hidden=true, or
// X-GNOME-Autostart-enabled=false, in its [Desktop Entry] group).
base::Result<bool> autostart_turned_off_by_user();
bool autostart_entry_turned_off(std::string_view entry_text);
base::Status autostart_enable(const std::string& program);  // written whole
base::Status autostart_disable();                            // a missing entry is fine

// The private runtime folder of this user ($XDG_RUNTIME_DIR/tolva when that
// folder exists, else /tmp/tolva-<uid>): created 0700, refused when it is a link, belongs to
// another user or is open to others.
base::Result<std::string> runtime_dir();

// The single-instance lock: a file lock in the runtime folder plus a unix
// socket on which the first instance hears of later launches. No session
// bus is needed.
struct InstanceLock {
  bool primary = false;  // false: another instance holds the lock
  int lock_fd = -1;      // kept open for the process' life
  int listen_fd = -1;    // primary only: accept() later launches here
  std::string socket_path;
};

// Takes the lock, or finds the running instance.
base::Result<InstanceLock> acquire_instance_lock(const std::string& dir);
// A later launch: its arguments and working folder, and the activation
// token its launcher gave it (XDG_ACTIVATION_TOKEN on Wayland,
// DESKTOP_STARTUP_ID on X11), which lets the running instance's window take
// the focus and ends the launcher's busy cursor.
struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
  std::string activation_token;
};
// Tells the running instance (one line of JSON), retrying while the first
// one starts up.
base::Status notify_primary(const InstanceLock& lock, const SecondLaunch& launch);
// The primary, for one connection on listen_fd: reads the message of a later
// launch. Refuses peers of another user.
base::Result<SecondLaunch> accept_second_launch(int listen_fd);
// This process's activation token, from the environment ("" when none).
std::string activation_token_from_environment();

// Opens an address with the desktop's default handler (xdg-open, as an
// argument vector). Returns once the opener has started it.
base::Status open_with_default_handler(const std::string& url);

}  // namespace platform::linux_os
