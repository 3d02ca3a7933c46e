// Dead git refs: backup refs under refs/original and an emptied refs/stash,
// which keep old commits alive. Found per project folder; cleaned by
// deleting the refs, expiring reflogs and pruning.
#pragma once

#include <chrono>
#include <cstdint>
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
inline constexpr std::chrono::seconds kCleanLimit{600};  // reflog expiry and gc of a large repository
std::optional<std::string> git(const std::string& repository, const std::vector<std::string>& args,
                               std::chrono::seconds limit = kQueryLimit);

std::vector<std::string> collect_dead_refs(const std::string& repository);

std::optional<DeadRefs> find_dead_refs(const std::string& project);

scan::CategoryData scan_git_dead_refs(const std::vector<std::string>& projects, scan::ScanState& state);

// Bytes freed in the repository's .git folder, or the error text.
base::Result<uint64_t> clean(const std::string& repository);

}  // namespace git_refs
