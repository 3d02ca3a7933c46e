// Cleaning: the walk over the paths the user confirmed, with the safety rules
// that decide, path by path, whether anything is removed, and the texts the
// user reads when something is skipped or fails.
//
// For each path, the first rule that applies decides: the keep list (also a
// path that holds a kept path, and the dead git refs of a kept repository),
// the protected names, the item path schemes
// of the special cleaners, the removal whitelist (on the path as written and
// again on where its folder really is), existence, the in-use rule; what is
// left is moved to the Trash when the page listed it in trashPaths, and
// deleted otherwise. "clean-progress" goes out before every path reached; by
// default the walk stops after the first failed removal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/app.h"
#include "base/descriptors.h"
#include "base/result.h"
#include "scan/removal.h"
#include "scan/records.h"
#include "scan/trash_move.h"

namespace app {

inline constexpr const char* kKeptText = "Skipped: on your Keep List";
inline constexpr const char* kProtectedText = "Protected: this holds irreplaceable data and is never removed";
inline constexpr const char* kOutsideText =
    "Skipped: outside your user folder. Tolva only removes files inside your own user folder and attached drives.";
// A path that names nothing because a name on the way was not valid text
// (the page got U+FFFD in its place): trying again cannot help, renaming can.
inline constexpr const char* kNotTextNameText =
    "Skipped: its name, or the name of a folder it is in, is not valid text, so Tolva cannot find it to remove it. "
    "Rename it, then scan again.";
inline constexpr const char* kInUseText = "Skipped: in use right now. Try again in a couple of hours.";

// What the safety rules decide for one requested path.
enum class CleanAction {
  Kept,          // on the Keep List, or holding something on it
  Protected,     // a protected name, or a folder holding one
  Outside,       // outside the removal whitelist
  Gone,          // nothing there, or a link whose target is gone: nothing to do or say
  NotText,       // names nothing, as a name on the way was not valid text
  InUse,         // in use right now
  Unreadable,    // could not be read (`error`)
  Unsearchable,  // a folder whose tree could not be searched whole (`error`): a failed removal
  GitRefs,       // to git's cleaner, for the repository `repo`
  Docker,        // to Docker's cleaner
  Simulator,     // to the simulators' cleaner
  Delete,        // `target`, whose own status is `status`, is deleted
  Trash,         // `target` is moved to the Trash
};

struct CleanVerdict {
  CleanAction action = CleanAction::Gone;
  base::IoError error;
  std::string repo;
  // The folder opened for the checks and the entry's name in it: what is
  // deleted or moved, so a link swapped in on the way since cannot
  // redirect it.
  std::optional<base::Target> target;
  struct stat status {};
};

// The verdict of the safety rules on one path, the first rule that applies
// deciding (see above); `to_trash` when the page asked for the Trash. It
// reads the disk (the path's folder is opened, its entry read, a folder's
// tree searched) and changes nothing.
CleanVerdict clean_verdict(const std::string& path, const removal::RemovalRules& rules, bool to_trash);

// The whole clean. Fails only when there is no home folder; every problem
// with a path is reported inside the result.
base::Result<scan::CleanResult> clean_files(const App& app, const std::vector<std::string>& paths,
                                      const std::optional<std::vector<std::string>>& trash_paths,
                                      bool ignore_system_write_failures, const std::vector<std::string>& keep_paths);

// The user's text for a failed file-system call.
std::string friendly_io_error(const base::IoError& e);

// "Stopped after the first failure, so {n} remaining item{s} {was|were} not
// touched. ..."
std::string stop_notice(size_t untouched);

// Whether the normalised path equals, ends with "/" + or holds "/" + name +
// "/" for one of the protected names.
bool is_protected(const std::string& path);

}  // namespace app
