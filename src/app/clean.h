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

#include "app/app.h"
#include "base/result.h"
#include "scan/records.h"
#include "scan/trash_move.h"
#include "base/remove.h"

namespace scan {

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

// The whole clean. Fails only when there is no home folder; every problem
// with a path is reported inside the result.
base::Result<CleanResult> clean_files(const app::App& app, const std::vector<std::string>& paths,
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

}  // namespace scan
