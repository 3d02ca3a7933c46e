// Linux implementations of the file and scheduling hooks of the seam.
// No GUI dependency: the core and the tests use them as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptors.h"
#include "base/result.h"
#include "platform/platform.h"

namespace platform::linux_os {

// $XDG_DATA_HOME/com.tolva.app, else $HOME/.local/share/com.tolva.app.
base::Result<std::string> data_dir();

// The freedesktop.org home Trash: $XDG_DATA_HOME/Trash, else
// $HOME/.local/share/Trash; the item goes to files/ with its .trashinfo in
// info/, as one rename. An item on a file system mounted inside the home
// folder goes to that file system's own Trash instead (see trash.cpp).
std::string home_trash_dir();
base::IoStatus move_to_trash(const TrashItem& item);
std::shared_ptr<TrashSession> start_trash_session();
// The home Trash, then the Trash folders of the file systems mounted inside
// the home folder, each as its files/ folder.
std::vector<TrashLocation> trash_locations(const std::string& home);
void trash_entry_removed(const TrashLocation& where, const std::string& entry_name);
void trash_emptied(const TrashLocation& where);

// One line of the kernel's mount table, escapes undone (bytes as they
// are): see platform::Mount.
using MountEntry = platform::Mount;
std::vector<MountEntry> parse_mount_table(const std::string& mountinfo);
std::vector<MountEntry> mount_table();  // /proc/self/mountinfo, in mount order

// The mount's top folder, opened without following a final link and
// confirmed to be that mount's own top folder by its mount id; not valid
// otherwise (a link or a swapped folder on the way leads elsewhere).
base::Fd open_mount_top(const MountEntry& m);

// Where this system mounts attached drives: /media/$USER/NAME and
// /run/media/$USER/NAME, NAME one plain name ($USER the account's name), for
// the writable mounts of local file systems, in mount order. The volume
// rules (a mount of its own, below the home, no Time Machine disk) are the
// caller's.
std::vector<MountEntry> drive_mounts(const std::vector<MountEntry>& table, const std::string& user);
std::vector<MountEntry> drive_mounts();
std::vector<std::string> drive_roots();
// This mounting of the file system whose top folder is open as `top_fd`
// (see platform::Services::mounting_identity): the boot and the mount's id
// that is never handed out again during a boot, where the kernel gives one;
// and always the file system's device, top folder and id, and its UUID
// where udev names it.
std::string mounting_identity(int top_fd);
// The first executable `name` in an absolute folder of PATH, or nothing.
std::optional<std::string> find_installed_tool(const std::string& name);

// Where a Docker client would find an engine: $DOCKER_HOST, $DOCKER_CONTEXT,
// the config folder ($DOCKER_CONFIG, else HOME/.docker) and the sockets
// engines listen on (/var/run/docker.sock, $XDG_RUNTIME_DIR/docker.sock for a
// rootless engine, HOME/.docker/desktop/docker.sock).
struct DockerPlaces {
  std::string host;
  std::string context;
  std::string config_dir;
  std::vector<std::string> sockets;
};
DockerPlaces docker_places();  // from the environment
// A host or a context named (in the environment or as the config file's
// "currentContext"), or one of the sockets accepting a connection.
bool docker_engine_may_answer(const DockerPlaces& places);
// Whether a Unix socket at `path` accepts a connection within `bound`; a
// socket file that refuses (left by an engine that ended) does not.
bool socket_accepts(const std::string& path, std::chrono::milliseconds bound);

// The Downloads, Desktop and Documents folders named by user-dirs.dirs
// ($XDG_CONFIG_HOME, else HOME/.config), each only when strictly inside the
// home folder; the plain names otherwise.
EverydayFolders everyday_folders(const std::string& home);
// The same from the file's text.
EverydayFolders user_dirs_of(const std::string& home, const std::string& config);
// The eight user folders (Desktop, Downloads, Templates, Public, Documents,
// Music, Pictures, Videos): each as user-dirs.dirs names it, when inside the
// home folder, and each under its plain name too.
std::vector<std::string> user_folders(const std::string& home);
// The same from the file's text.
std::vector<std::string> user_folders_of(const std::string& home, const std::string& config);
// The folder a user-dirs value ("$HOME/x" or "/home/ann/x") names, with
// empty and "." parts dropped, when it lies strictly inside `home`; empty
// for a value holding a control character, "..", or naming a place outside.
std::string folder_in_home(const std::string& home, std::string_view value);

// The XDG base folders of this home, read as freedesktop.org's Base Directory
// rules have it: $XDG_CACHE_HOME, $XDG_CONFIG_HOME and $XDG_DATA_HOME
// when absolute, else ~/.cache, ~/.config and ~/.local/share. A value with
// a control character, or naming a folder that is not inside the home (the
// scan reads nothing outside it, the clean removes nothing there), counts as
// unset. Whether a folder they name may be walked is the scan's rule for a
// row's folder (own_folders).
struct XdgFolders {
  std::string cache;
  std::string config;
  std::string data;
};
XdgFolders xdg_folders(const std::string& home);
// One base folder from a variable's value (nullptr: unset) and its default
// under the home.
std::string xdg_folder(const std::string& home, const char* value, const char* fallback);

// The home folder, the configuration and data folders (as named, and the
// defaults) and the user folders: what no catalogue row's folder may be or
// hold, and, for the user folders, lie in.
platform::OwnFolders own_folders(const std::string& home);

// The parts of the user cache folder that the reviewed list
// (tests/data/linux_known_caches.txt) knows as caches their programs
// rebuild on their own; patterns relative to the cache folder.
std::vector<std::string> known_caches();

// Where the Linux build of an application keeps what a catalogue row names
// by its macOS place (`path`, under the home folder): the paths of
// places.cpp's table, in its order; nothing for a place without a Linux
// counterpart, and never the path itself.
std::vector<std::string> kept_places(const std::string& home, const std::string& path);
std::vector<std::string> kept_places(const std::string& home, const XdgFolders& xdg, const std::string& path);

// $HOME when it is set and not empty, else "/".
std::string home_disk();
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64": PRETTY_NAME of
// os-release (else "Linux") and the kernel's release.
std::string system_name();
// Tidies os-release's PRETTY_NAME line value: quotes and escapes as the
// file's shell-like syntax has them, control characters dropped, at most
// 100 bytes; empty for anything unusable.
std::string pretty_name_of(const std::string& os_release);

// Lowest CPU priority and the idle I/O class for the calling thread.
void set_thread_background();
void set_thread_name(const std::string& name);

}  // namespace platform::linux_os
