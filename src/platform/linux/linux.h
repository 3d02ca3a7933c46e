// Linux implementations of the file and scheduling hooks of the seam.
// No GUI dependency: the core and the tests use them as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The first executable `name` in an absolute folder of PATH, or nothing.
std::optional<std::string> find_installed_tool(const std::string& name);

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
