// The seam between the core and the operating system / desktop. Everything
// the core may ask of the OS or the shell is a hook in Services. The desktop
// shell installs hooks for the window, tray, notifications and autostart;
// the file and process services have Linux defaults (platform/linux) that
// need no GUI; tests install the headless recorder (platform/headless).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "base/result.h"
#include "platform/texts.h"

namespace platform {

// One entry of the tray menu, rebuilt whole each time.
struct TrayMenuItem {
  std::string id;      // "open", "monitor", "quit", ...
  std::string label;   // the text shown
  bool is_check = false;
  bool checked = false;
  bool enabled = true;
  bool separator = false;
};

// The tray icon, created once; its menu is replaced by set_tray_menu.
struct TrayIcon {
  std::string id;       // "main"
  std::string tooltip;  // "Tolva"
  std::string png;      // the icon image, PNG bytes
  bool is_template = true;  // a single dark glyph the desktop may tint
  // The application's own icon by its desktop name ("com.tolva.app"): a
  // desktop that tints no template images (Linux) shows this one instead,
  // in colour, so it reads on light and dark panels alike.
  std::string app_icon_name;
  std::vector<TrayMenuItem> menu;
};

struct TrashLocation {
  std::string name;  // "User Trash", ...
  std::string path;  // the folder whose entries are the Trash's items
  // The Trash folder that holds it (freedesktop: files/ and info/), open
  // since it was checked. Emptying and the record sweeps reach files/ and
  // info/ from here, never by the path again, so a folder swapped for a link
  // since cannot lead them elsewhere. Not valid: nothing there to empty.
  std::shared_ptr<const base::Fd> folder;
};

// What the moves to the Trash of one clean share: each Trash folder they
// go to, made, checked and opened by the first move there and held open
// until the clean ends. Its contents are the system's Trash move's own; one
// serves moves asked under one set of rules (one `may_hold_trash`).
struct TrashSession;

// An item to move to the Trash, as the caller checked it: the folder that
// holds it, open, its name there and its own status (a final link not
// followed). The move is made from that folder, so a link swapped in on the
// way since the checks cannot redirect it.
struct TrashItem {
  int dir_fd = -1;
  std::string name;
  struct stat own {};
  std::string path;  // where it is (its folder as it really is, and the name), for the Trash's record
  // Whether the top folder of the item's drive (open as the descriptor) may
  // hold its Trash folder (named relative to it, ".Trash-1000"): asked
  // before that Trash is made or used, so none is made inside a kept
  // folder. Not set: any may.
  std::function<bool(int top_fd, const std::string& trash_name)> may_hold_trash;
  // The clean's Trash folders, from start_trash_session; none: found afresh
  // for this move alone.
  TrashSession* session = nullptr;
};

// One mount of the system's mount table: which file system it shows (its
// device), which folder of that file system (its root), and where. The
// removal rules spell a path through every mount that shows the same
// folder, so a keep entry written one way holds under another.
struct Mount {
  uint64_t id = 0;        // the mount's id, as statx (STATX_MNT_ID) gives it
  uint64_t device = 0;    // its file system's device (makedev of major:minor)
  std::string root;       // the folder of its file system it shows ("/" for all of it)
  std::string point;      // where it is mounted
  std::string fs_type;
  std::string source;     // the device or folder it was mounted from, as the table names it
  bool read_only = false;  // the mount or its file system
  // An overlay's folders: the upper one (when there is one), then the lower
  // ones, top first, as the table names them. What the overlay shows lies
  // in them.
  std::vector<std::string> layers;
  // What it shows comes from a place the table does not name (a FUSE file
  // system other than a block device's, a network share, which may show
  // this machine's own folders): no other spelling of its paths is known.
  bool opaque = false;
  // It finds a name whatever the case of its letters (FAT, exFAT): names on
  // it are compared that way.
  bool folds_case = false;
};

// The answer to opening the Full Disk Access setting where the system has
// none (Linux).
inline constexpr const char* kNoFullDiskAccessText =
    "Could not open System Settings: This system has no Full Disk Access setting.";

// The everyday folders the large-file, duplicate and stale-download steps
// and project discovery read.
struct EverydayFolders {
  std::string downloads;
  std::string desktop;
  std::string documents;
};
// HOME/Downloads, HOME/Desktop, HOME/Documents (the macOS form).
EverydayFolders plain_everyday_folders(const std::string& home);

// The folders of this home that a catalogue row's folder may neither be nor
// hold (the home folder, the configuration and data folders, the user's
// own folders), nor, for the user's own folders, lie in: a cache's name that
// leads there (a link, a variable, a bind mount) would offer their files
// as that cache.
struct OwnFolders {
  std::vector<std::string> kept_whole;  // neither be nor hold them
  std::vector<std::string> personal;    // nor lie in them
};

struct Services {
  // --- events and window (the shell) ---
  // Sends an event to every window; payload is compact JSON text. Must be
  // callable from any thread; delivery keeps the order of calls.
  std::function<base::Status(const std::string& event, const std::string& payload_json)> emit;
  // Whether the window with this label is visible; nothing when there is no
  // such window or its visibility cannot be read.
  std::function<std::optional<bool>(const std::string& label)> window_visible;
  std::function<base::Status(const std::string& label)> show_window;  // show, unminimise, focus
  std::function<base::Status(const std::string& label)> hide_window;
  // true: a regular application (Dock / taskbar entry); false: accessory.
  std::function<void(bool regular)> set_activation_regular;
  // Creates the tray icon with its menu; menu choices come back through
  // tray::handle_tray_menu_event on the main thread.
  std::function<base::Status(const TrayIcon& icon)> create_tray;
  std::function<base::Status(const std::vector<TrayMenuItem>& items)> set_tray_menu;
  std::function<base::Status(const std::string& title, const std::string& body)> notify;
  // Ends the application's run loop with this status.
  std::function<void(int status)> exit;

  // --- launch at login ---
  std::function<base::Result<bool>()> autostart_is_enabled;
  std::function<base::Status()> autostart_enable;   // starts with "--hidden"
  std::function<base::Status()> autostart_disable;
  // Whether the user turned launch at login off in the desktop's own
  // settings (the Linux desktops keep the entry and mark it off). Only the
  // user's own request in Tolva turns it back on then.
  std::function<bool()> autostart_turned_off_by_user;

  // --- files ---
  // The per-application local data folder (named after "com.tolva.app");
  // not created here.
  std::function<base::Result<std::string>()> data_dir;
  // Moves one item to the user's Trash as one rename (never copy + delete),
  // relative to its open folder; what moved is confirmed to be the entry
  // whose status was checked (otherwise it is put back and the move fails).
  // A failure keeps the system's error number and its kind.
  std::function<base::IoStatus(const TrashItem& item)> move_to_trash;
  // A session for the moves of one clean (see TrashSession).
  std::function<std::shared_ptr<TrashSession>()> start_trash_session;
  // The mount points of attached drives where this system mounts them
  // beside "/Volumes" (Linux: /media/$USER/NAME, /run/media/$USER/NAME),
  // writable and local, in mount order. The volume rules still apply.
  std::function<std::vector<std::string>()> drive_roots;
  // The mounts as the system lists them now, in mount order.
  std::function<std::vector<Mount>()> mounts;
  // A text that names this mounting of the file system whose top folder is
  // open as `top_fd`: another file system mounted at the same place, and the
  // same one mounted again, give another text (on a system that cannot tell
  // mountings apart, at least another file system does). Empty when it
  // cannot be read.
  std::function<std::string(int top_fd)> mounting_identity;
  // The Trash folders whose entries empty_trash removes, for this home.
  std::function<std::vector<TrashLocation>(const std::string& home)> trash_locations;
  // After a Trash entry was removed (freedesktop: its .trashinfo goes too).
  std::function<void(const TrashLocation& where, const std::string& entry_name)> trash_entry_removed;
  // After a Trash folder was emptied or removed (freedesktop: every record
  // whose entry is gone goes).
  std::function<void(const TrashLocation& where)> trash_emptied;

  // --- permissions ---
  // Whether the program may read every folder of the user (on macOS, Full
  // Disk Access granted). Linux has no such permission: always true there.
  std::function<bool()> has_full_disk_access;
  // Opens the system's Full Disk Access setting; the error is the user's
  // text. Linux has no such setting: it runs nothing and fails.
  std::function<base::Status()> open_full_disk_access_settings;

  // --- tools ---
  // Where a tool that is looked for in fixed install locations is found when
  // it is in none of them: on Linux, where packages install it in /usr/bin,
  // the search path (its absolute folders only); nothing on macOS.
  std::function<std::optional<std::string>(const std::string& name)> find_installed_tool;
  // Whether a Docker engine may answer its client, read without starting
  // the client: on Linux, a host or context named, or an engine's socket
  // that accepts a connection. None (macOS): the client is always asked.
  std::function<bool()> docker_engine_may_answer;

  // Where this platform's build of an application keeps what a catalogue
  // row names by its macOS place (a path under the home folder): on Linux
  // the matching folders under the XDG base folders or the home, read beside
  // the macOS place; nothing where there is no counterpart, and on macOS.
  std::function<std::vector<std::string>(const std::string& home, const std::string& path)> kept_places;

  // The everyday folders of this home: on Linux as the desktop names them
  // (user-dirs.dirs, inside the home only); the plain names on macOS.
  std::function<EverydayFolders(const std::string& home)> everyday_folders;
  // See OwnFolders: on Linux the home, the XDG base folders for
  // configuration and data, and the eight user folders user-dirs.dirs names.
  std::function<OwnFolders(const std::string& home)> own_folders;
  // The parts of the platform's own cache folder (where kept_places reads
  // the user cache folder) known to be caches their programs rebuild on
  // their own: patterns of their paths relative to that folder (a part is
  // known when it, or a folder above it, matches one). None: every part of
  // the cache folder is one (macOS, whose programs keep only caches there).
  std::function<std::vector<std::string>()> known_caches;

  // --- the disk and the system ---
  // The folder whose file system the storage meter and the low-space
  // monitor measure: on macOS "/" (the startup disk); on Linux the home
  // folder, which often has a file system of its own.
  std::function<std::string()> measured_disk;
  // The system's name and version, as a support mail names it.
  std::function<std::string()> system_name;
  // The platform's own texts (platform/texts.h).
  Texts texts;

  // --- scheduling ---
  // Puts the calling thread in the background class: low CPU priority and
  // idle / throttled disk I/O. Results are ignored.
  std::function<void()> set_thread_background;
  // Names the calling thread (best effort).
  std::function<void(const std::string& name)> set_thread_name;
};

// The services in force. Starts with the Linux defaults and headless (no-op)
// desktop hooks; the shell or a test replaces what it provides.
Services& services();

// The Linux defaults for the file and scheduling hooks, and no-op desktop
// hooks (emit succeeds, no window, notifications fail quietly).
Services default_services();

// The platform's own texts in force.
inline const Texts& texts() { return services().texts; }

// The places through the hook (none without one).
std::vector<std::string> kept_places(const std::string& home, const std::string& path);

// The everyday folders through the hook (the plain names without one).
EverydayFolders everyday_folders(const std::string& home);

// The own folders through the hook (the home folder alone without one).
OwnFolders own_folders(const std::string& home);

// The known caches through the hook (none without one).
std::vector<std::string> known_caches();

// Convenience wrappers around services().
base::Status emit(const std::string& event, const std::string& payload_json);

}  // namespace platform
