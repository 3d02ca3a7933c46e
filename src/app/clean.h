// Cleaning: the walk over the paths the user confirmed, each handed to the
// removal rules' verdict (removal/verdict.h) and then acted on: deleted, moved
// to the Trash or given to a special cleaner; and the texts the user reads
// when something is skipped or fails. "clean-progress" goes out before every
// path reached; by default the walk stops after the first failed removal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/descriptors.h"
#include "base/result.h"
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
// A path whose name, or the name of a folder on its way, reads the same as
// a name beside it that is not valid text: the page got that other entry
// under this very text, so which of the two the user chose cannot be told.
inline constexpr const char* kLookAlikeNameText =
    "Skipped: its name, or the name of a folder it is in, reads the same as another name there that is not valid "
    "text, so Tolva cannot tell which of the two you chose. Rename the one whose name is not valid text, then scan "
    "again.";
// A path on a mount whose files come from a place the mount table does not
// name, or not truly (a FUSE file system, a network share, an overlay whose
// folders are not where the table says, a mount made or replaced since the
// table was read, a folder with more names than are followed), while the
// Keep List holds entries: it may be another view of a kept folder.
inline constexpr const char* kOtherViewText =
    "Skipped: this is on a FUSE file system, a network share, an overlay whose folders could not be found, a mount "
    "made or changed since the clean began, or a folder mounted under more names than Tolva follows, which may show "
    "folders that are on your Keep List under other names, so Tolva does not clean it while your Keep List has "
    "entries. Clean it where its files really are.";
// A path under a drive root whose drive was pulled out, or replaced by
// another, since the clean began.
inline constexpr const char* kDriveChangedText =
    "Not removed: the drive changed during the clean (it was removed, or another drive took its place). "
    "Attach it again and scan again.";
// A path on a drive that is not the one the scan (or Explore Disk) saw
// mounted there: another drive of the same name in its place shows other
// files under the same paths. A drive mounted again may read as another
// one too; a new scan tells.
inline constexpr const char* kDriveUnseenText =
    "Skipped: the drive changed since the scan (another drive may be in its place, or the scan did not search "
    "it), so this may not be what the scan found. Scan again, then clean.";
// A path that is itself a mount point.
inline constexpr const char* kMountPointText =
    "Not removed: a drive or share is mounted here, and Tolva never removes a mounted drive. Unmount it first, or "
    "add it to your Keep List to skip it next time.";
inline constexpr const char* kInUseText = "Skipped: in use right now. Try again in a couple of hours.";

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

}  // namespace app
