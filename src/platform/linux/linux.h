// Linux implementations of the file and scheduling hooks of the seam.
// No GUI dependency: the core and the tests use them as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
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
base::Status move_to_trash(const TrashItem& item);
// The home Trash, then the Trash folders of the file systems mounted inside
// the home folder, each as its files/ folder.
std::vector<TrashLocation> trash_locations(const std::string& home);
void trash_entry_removed(const TrashLocation& where, const std::string& entry_name);
void trash_emptied(const TrashLocation& where);

// One line of the kernel's mount table: the mount's id (as statx gives it),
// its mount point (escapes undone, bytes as they are), its file-system type
// and whether it is read-only (the mount or its file system).
struct MountEntry {
  uint64_t id = 0;
  std::string point;
  std::string fs_type;
  bool read_only = false;
};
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
