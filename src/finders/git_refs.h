// Dead git refs: backup refs under refs/original and an emptied refs/stash,
// which keep old commits alive. Found per project folder; cleaned by
// deleting the refs (their own reflogs with them) and pruning what nothing
// else holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "scan/progress.h"
#include "scan/records.h"

namespace git_refs {

struct DeadRefs {
  std::vector<std::string> refs;  // sorted by bytes, unique, never empty
  uint64_t git_dir_size = 0;
};

// `git -C REPO ARGS...` with the repository's own configuration kept from
// running programs (no fsmonitor, no hooks, no signature checks, no pager,
// no terminal input), on REPO/.git alone (the environment's GIT_DIR and
// friends are not used, parent folders are not searched): trimmed standard
// output, or nothing when git cannot start, exits non-zero or outlasts
// `limit` (a repository's configuration can make it wait for ever: an
// included file that is a pipe).
inline constexpr std::chrono::seconds kQueryLimit{30};
inline constexpr std::chrono::seconds kCleanLimit{600};  // gc of a large repository
std::optional<std::string> git(const std::string& repository, const std::vector<std::string>& args,
                               std::chrono::seconds limit = kQueryLimit);

// Why a repository is neither offered nor cleaned when its git folder is not
// its own alone.
inline constexpr const char* kSharedGitDirText =
    "Skipped: this repository's .git folder shares files with another place (a link, a mount or a shared "
    "repository), so cleaning it could damage that other repository.";

// Whether what git changes while cleaning lies inside REPO/.git alone: .git
// a folder of its own (not a link), no "commondir" or "gitdir" file there (a
// linked worktree's git folder, whose refs and objects are another
// repository's), and no symbolic link and no other mount anywhere in it (the
// hooks folder aside, which is never used).
// Otherwise deleting refs and pruning would act on that
// other place. False when the folder cannot be searched completely.
bool git_dir_is_its_own(const std::string& repository);

std::vector<std::string> collect_dead_refs(const std::string& repository);

std::optional<DeadRefs> find_dead_refs(const std::string& project);

scan::CategoryData scan_git_dead_refs(const std::vector<std::string>& projects, scan::ScanState& state);

// Bytes freed in the repository's .git folder, or the error text. `allowed`
// is asked, before every git run, about where that .git folder really is.
base::Result<uint64_t> clean(
    const std::string& repository,
    const std::function<bool(const std::string&)>& allowed = [](const std::string&) { return true; });

}  // namespace git_refs
