#include "finders/git_refs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <functional>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "base/descriptors.h"
#include "scan/walks.h"

namespace git_refs {

namespace {

constexpr const char* kExplanation =
    "Leftover backup refs from a past history rewrite, plus abandoned stash refs. They keep old commits alive "
    "that no branch or tag can reach, which is why this repo's .git is larger than its history. Safe to remove "
    "\xE2\x80\x94 no commit IDs change, nothing is rewritten, and nothing is pushed. The size shown is the current "
    ".git folder; how much is freed depends on how much those refs were holding.";

// Far above any real list of refs; a pipe or device under the name is not
// read at all.
constexpr uint64_t kMaxPackedRefsBytes = 256ull << 20;

bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Deep enough for any real ref name; a deeper tree is not searched on and
// counts as shared.
constexpr uint32_t kMaxGitDirDepth = 64;

// Whether every entry under the open folder is its own: no symbolic link
// and no folder of another mount anywhere in it.
bool tree_is_own(int dir_fd, uint64_t mount, uint32_t depth) {
  if (depth > kMaxGitDirDepth) return false;
  int dup = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return false;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return false;
  }
  std::vector<std::string> folders;
  bool own = true;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Hooks are never run and nothing there is written.
    if (depth == 0 && name == "hooks") continue;
    struct stat st;
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
      own = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) folders.push_back(name);
    errno = 0;
  }
  if (own && errno != 0) own = false;
  ::closedir(d);
  for (size_t i = 0; own && i < folders.size(); ++i) {
    base::Fd child(::openat(dir_fd, folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    own = child.valid() && base::mount_of(child.get()) == mount && tree_is_own(child.get(), mount, depth + 1);
  }
  return own;
}

bool has_hint(const std::string& git_dir) {
  if (base::is_dir(base::join(git_dir, "refs/original"))) return true;
  if (is_file(base::join(git_dir, "refs/stash"))) return true;
  auto packed = base::read_regular_file(base::join(git_dir, "packed-refs"), kMaxPackedRefsBytes);
  if (!packed || !base::is_valid_utf8(*packed)) return false;
  return base::contains(*packed, "refs/original") || base::contains(*packed, "refs/stash");
}

bool git_dir_is_its_own_at(int dir_fd) {
  // A linked worktree's git folder: its refs, logs and objects are another's.
  struct stat st;
  for (const char* name : {"commondir", "gitdir"})
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  return tree_is_own(dir_fd, base::mount_of(dir_fd), 0);
}

// git in `folder`, on the git folder `git_dir` (relative to it or absolute).
std::optional<std::string> run_git(const std::string& folder, const std::string& git_dir,
                                   const std::vector<std::string>& args, std::chrono::seconds limit) {
  // Scanned repositories may come from archives or other drives: their own
  // configuration must not make git start programs.
  std::vector<std::string> full{"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null",
                                "-c", "log.showSignature=false", "-c", "protocol.allow=never",
                                "--no-pager", "-C", folder};
  full.insert(full.end(), args.begin(), args.end());
  base::ToolOptions opts;
  opts.timeout = limit;
  // The repository's own .git and nothing else: not one that variables
  // inherited from the user's shell name, nor one further up when this
  // .git is no repository (git would go looking in the parent folders).
  //
  // No remote is ever reached: a partial clone fetches a missing object from
  // its promisor remote, through whatever transport, ssh command, upload-pack
  // program or proxy its configuration names, and protocol.<name>.allow in
  // that configuration overrides protocol.allow. An allow list in the
  // environment is the one thing configuration cannot widen; it names no
  // real transport, so every one (file and ext included) is refused before
  // anything is started.
  opts.env = {"GIT_TERMINAL_PROMPT=0", "GIT_PAGER=cat", "PAGER=cat", "GIT_DIR=" + git_dir,
              "GIT_ALLOW_PROTOCOL=tolva-none", "GIT_PROTOCOL_FROM_USER=0"};
  opts.unset_env = {"GIT_WORK_TREE",  "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                    "GIT_INDEX_FILE", "GIT_NAMESPACE", "GIT_SSH", "GIT_SSH_COMMAND", "GIT_PROXY_COMMAND",
                    "GIT_ASKPASS", "SSH_ASKPASS", "GIT_EXTERNAL_DIFF"};
  base::ToolRun run = base::run_tool("git", full, opts);
  if (!run.started || run.timed_out || run.exit_code != 0) return std::nullopt;
  return base::trim(base::lossy_utf8(run.out));
}

using GitRun = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

std::vector<std::string> collect_with(const GitRun& git) {
  std::vector<std::string> refs;
  if (auto out = git({"for-each-ref", "--format=%(refname)", "refs/original"})) {
    for (auto& line : base::split_lines(*out))
      if (!line.empty()) refs.push_back(line);
  }
  if (git({"rev-parse", "--verify", "--quiet", "refs/stash"})) {
    auto list = git({"stash", "list"});
    if (list && list->empty()) refs.push_back("refs/stash");
  }
  return refs;
}

// Where the git folder open as `fd` is now, when that is still the same
// folder, reached without a link, and `allowed` admits it.
std::optional<std::string> pinned_location(int fd, const std::function<bool(const std::string&)>& allowed) {
  std::string where = base::folder_path(fd);
  struct stat held, named;
  if (where.empty() || ::fstat(fd, &held) != 0 || ::lstat(where.c_str(), &named) != 0 || !S_ISDIR(named.st_mode) ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino || !allowed(where))
    return std::nullopt;
  return where;
}

// .git itself a link: the git folder is wherever it points, another
// repository's as likely as not.
base::Fd open_git_dir(const std::string& repository) {
  return base::Fd(::open(base::join(repository, ".git").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

bool git_dir_is_its_own(const std::string& repository) {
  base::Fd dir = open_git_dir(repository);
  return dir.valid() && git_dir_is_its_own_at(dir.get());
}

std::optional<std::string> git(const std::string& repository, const std::vector<std::string>& args,
                               std::chrono::seconds limit) {
  return run_git(repository, ".git", args, limit);
}

std::vector<std::string> collect_dead_refs(const std::string& repository) {
  return collect_with([&](const std::vector<std::string>& args) { return git(repository, args); });
}

std::optional<DeadRefs> find_dead_refs(const std::string& project) {
  const std::string git_dir = base::join(project, ".git");
  if (!base::is_dir(git_dir)) return std::nullopt;
  if (!has_hint(git_dir)) return std::nullopt;
  if (!git_dir_is_its_own(project)) return std::nullopt;
  std::vector<std::string> refs = collect_dead_refs(project);
  std::sort(refs.begin(), refs.end());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  if (refs.empty()) return std::nullopt;
  return DeadRefs{std::move(refs), scan::simple_dir_size_bounded(git_dir, 0)};
}

scan::CategoryData scan_git_dead_refs(const std::vector<std::string>& projects, scan::ScanState& state) {
  scan::CategoryData data;
  for (const auto& project : projects) {
    if (state.cancel_requested()) break;
    auto dead = find_dead_refs(project);
    if (!dead) continue;
    const size_t n = dead->refs.size();
    const std::string path = "gitrefs://" + base::lossy_utf8(project);
    scan::CategoryItem item;
    item.category_name = base::lossy_utf8(base::file_name(project)) + " \xE2\x80\x94 " + std::to_string(n) +
                         " dead ref" + (n == 1 ? "" : "s");
    item.path = path;
    item.size = dead->git_dir_size;
    for (const auto& ref : dead->refs) item.sub_items.push_back(scan::SubItem{ref, path, 0, "directory", ""});
    item.explanation = kExplanation;
    item.reclaim = scan::Reclaim::Costly;
    data.items.push_back(std::move(item));
  }
  scan::sort_largest_first(data.items);
  for (const auto& item : data.items) data.size += item.size;
  return data;
}

base::Result<uint64_t> clean(const std::string& repository, const std::function<bool(const std::string&)>& allowed) {
  const std::string shown = base::lossy_utf8(repository);
  if (!base::is_dir(base::join(repository, ".git"))) return base::err("Not a git repository: " + shown);
  // The git folder and its repository are held open from here on, and git
  // reaches them only through those descriptors (git keeps such a /proc
  // name as it is, so every file it opens is looked up from the held
  // folder): a link swapped in on the way since the checks, for the
  // repository or its .git, cannot send git into another repository. Where
  // the held folder is now is tested again before every run.
  base::Fd pin = open_git_dir(repository);
  if (!pin.valid() || !git_dir_is_its_own_at(pin.get())) return base::err(kSharedGitDirText);
  base::Fd top(::openat(pin.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) return base::err("Not a git repository: " + shown);
  const std::string held = "/proc/" + std::to_string(::getpid()) + "/fd/";
  const std::string held_top = held + std::to_string(top.get());
  const std::string held_git_dir = held + std::to_string(pin.get());
  const std::string changed = "The repository changed while it was being cleaned: " + shown;
  bool moved = false;
  auto run = [&](const std::vector<std::string>& args,
                 std::chrono::seconds limit = kQueryLimit) -> std::optional<std::string> {
    auto where = pinned_location(pin.get(), allowed);
    if (!where) {
      moved = true;
      return std::nullopt;
    }
    return run_git(held_top, held_git_dir, args, limit);
  };
  std::vector<std::string> refs = collect_with([&](const std::vector<std::string>& args) { return run(args); });
  if (moved) return base::err(changed);
  if (refs.empty()) return uint64_t{0};
  auto where = pinned_location(pin.get(), allowed);
  if (!where) return base::err(changed);
  const uint64_t before = scan::simple_dir_size_bounded(*where, 0);
  // Only what the dead refs alone held may go. A ref's reflog goes with the
  // ref; every other reflog (HEAD's, the branches', the stash list, each
  // worktree's HEAD) stays as it is, and with it all it holds, since gc
  // keeps what any reflog names. A symbolic ref is deleted itself, never the
  // branch it names.
  for (const auto& ref : refs) (void)run({"update-ref", "--no-deref", "-d", ref});
  if (moved) return base::err(changed);
  // gc on its own would also expire reflog entries by age, and prune the
  // worktrees whose folder has long been gone (with their HEAD and reflog).
  if (!run({"-c", "gc.reflogExpire=never", "-c", "gc.reflogExpireUnreachable=never", "-c",
            "gc.worktreePruneExpire=never", "gc", "--prune=now"},
           kCleanLimit))
    return base::err(moved ? changed : "git gc failed in " + shown);
  // A ref that could not be deleted must not count as cleaned.
  if (!collect_with([&](const std::vector<std::string>& args) { return run(args); }).empty() || moved)
    return base::err(moved ? changed : "git update-ref failed in " + shown);
  where = pinned_location(pin.get(), allowed);
  const uint64_t after = where ? scan::simple_dir_size_bounded(*where, 0) : before;
  return before > after ? before - after : 0;
}

}  // namespace git_refs
