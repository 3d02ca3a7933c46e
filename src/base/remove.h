// The one remover of the application. Everything that deletes a file or a
// folder (clean_files, empty_trash, the Trash's own bookkeeping, the tidies
// after a removal) goes through here.
//
// It works by directory descriptor: the folder that holds the item is opened
// once, the item's own status is read through that descriptor (a final
// symbolic link is not followed), and a folder tree is removed entry by entry
// with openat(O_NOFOLLOW | O_DIRECTORY) and unlinkat, never by rebuilt path
// strings. A folder swapped for a symbolic link while the tree is being
// removed is therefore never followed: the link itself is removed. However
// deep the tree, it holds only a few descriptors at a time (FolderWalk, in descriptors.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "base/descriptors.h"

namespace base {

// Why a folder with a mount somewhere inside it is not removed, or moved.
inline constexpr const char* kMountInsideText = "a drive or share is mounted inside it";
// That failure as a value, the same wherever it is found.
inline IoError mount_inside_error() { return IoError{0, kMountInsideText, FailureKind::MountInside}; }

// Removes the entry `name` of the open folder `dir_fd`, whose own status was
// read as `own`: a folder with its whole tree (links inside are removed, not
// followed), anything else by unlinking the entry itself. A folder that is
// no longer the one `own` describes (replaced meanwhile) is left alone and
// reported as changed. The tree never crosses into another mount (a drive,
// share or bind mount inside it, or the folder itself a mount point): that
// folder is left whole and the removal fails as MountInside (Busy, EBUSY,
// when the folder itself is a mount point).
//
// The folders of the tree are the user's to remove: one of the user's own
// that its owner may not change, read or enter (read-only build outputs and
// module caches, a folder of mode 0) is given those permissions as the walk
// reaches it, through its own descriptor, never through a link. Another
// user's folder keeps its permissions, and so does the folder holding the
// tree: when that one does not let the tree go, nothing inside is touched.
//
// `refuse`, when given, is asked before each entry inside the tree is
// removed, with the name of the folder holding it, that folder's status as
// it was opened and the entry's own name; `refuse_own`, when given, with the
// entry's own status, read for it (a link not followed). An entry either
// refuses stays, with the folders above it, and the removal fails as
// Refused. They hold wherever in the tree the entry lies, and also for
// an entry that arrived after the caller's own checks (moved in from
// elsewhere: only its own status tells it is the one).
using Refusal =
    std::function<bool(const std::string& folder, const struct stat& folder_status, const std::string& name)>;
using OwnRefusal = std::function<bool(const struct stat& own)>;
std::optional<IoError> remove_entry(int dir_fd, const std::string& name, const struct stat& own,
                                    const Refusal& refuse = {}, const OwnRefusal& refuse_own = {});

// open_target, own_status and remove_entry in one; for callers that have no
// checks to make in between.
std::optional<IoError> remove_path(const std::string& path);

// Test hooks. `before_remove` is called with the entry's name right before
// the remover opens or unlinks any entry (the top item and every entry of a
// tree); a non-zero result makes that step fail with that error number.
// Tests use it to inject errors and to change the tree at the worst moment.
struct RemoveHooks {
  std::function<int(const std::string& name)> before_remove;
};
RemoveHooks& remove_hooks();

}  // namespace base
