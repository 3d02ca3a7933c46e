#include "base/remove.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace base {

RemoveHooks& remove_hooks() {
  static RemoveHooks hooks;
  return hooks;
}

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int hook_fault(const std::string& name) {
  const auto& h = remove_hooks().before_remove;
  return h ? h(name) : 0;
}

constexpr int kChanged = kFolderChanged;  // the folder is not the one that was checked
constexpr int kMountInside = -2;  // another file system is mounted there
constexpr int kMountRoot = -3;    // the folder itself is the root of a mount
constexpr int kRefused = -4;      // an entry the caller refuses to remove

constexpr mode_t kOwnerAll = S_IRWXU;

// A folder of the tree (open as `fd`, of status `st`) that is the user's own
// but keeps its owner from reading, entering or changing it (a read-only
// build output or module cache, a folder of mode 0) is given those
// permissions, as the owner may: its entries can go then. Another user's
// folder is left as it is; a folder that refuses the change (a mark) too,
// and the removal then says what refused it.
void open_up(int fd, const struct stat& st) {
  if (st.st_uid != ::geteuid() || (st.st_mode & kOwnerAll) == kOwnerAll) return;
  (void)::fchmod(fd, (st.st_mode & 07777) | kOwnerAll);
}

// The same for the folder `name` of the open folder `dir_fd`, which the
// user cannot open to read: it is reached without reading it (O_PATH), a
// link never followed, and changed through that descriptor itself. When
// `expect` is given it must still be that folder. True when it was changed.
bool open_up_at(int dir_fd, const std::string& name, const struct stat* expect) {
  Fd at(::openat(dir_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!at.valid() || ::fstat(at.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (expect && (st.st_dev != expect->st_dev || st.st_ino != expect->st_ino)) return false;
  if (st.st_uid != ::geteuid() || (st.st_mode & kOwnerAll) == kOwnerAll) return false;
  // A descriptor opened without reading takes no fchmod; the system's own
  // name for it leads to that same folder, whatever its path does meanwhile.
  const std::string self = "/proc/self/fd/" + std::to_string(at.get());
  return ::chmod(self.c_str(), (st.st_mode & 07777) | kOwnerAll) == 0;
}

// A removal of `name` from `dir_fd` the system refused: what refused it,
// told from the marks and owners there.
int refused_at(int err, int dir_fd, const std::string& name, IoError& denial) {
  if (err == EPERM || err == EACCES) {
    denial = IoError{err, ""};
    explain_denial(denial, dir_fd, name);
  }
  return err;
}

// Removes the folder `name` of the open folder `parent_fd`, whose status was
// checked as `expect`, with its whole tree: every folder's names are read
// first, so the listing is not disturbed by the removals, then each entry
// is removed, a folder once it is empty. A removal the system refuses
// leaves in `denial` what explain_denial tells of it.
int remove_tree_at(int parent_fd, const std::string& name, const struct stat& expect, const Refusal& refuse,
                   const OwnRefusal& refuse_own, IoError& denial) {
  if (int f = hook_fault(name)) return f;
  // The folder holding the tree is not the tree's: what it does not let go
  // is refused before anything inside is touched, and its permissions are
  // never changed.
  if (::faccessat(parent_fd, ".", W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
    return refused_at(EACCES, parent_fd, name, denial);
  Fd top(::openat(parent_fd, name.c_str(), kDirFlags));
  if (!top.valid() && errno == EACCES && open_up_at(parent_fd, name, &expect))
    top = Fd(::openat(parent_fd, name.c_str(), kDirFlags));
  if (!top.valid()) return errno;
  struct stat now;
  if (::fstat(top.get(), &now) != 0) return errno;
  if (now.st_dev != expect.st_dev || now.st_ino != expect.st_ino) return kChanged;
  // A drive, share or bind mount inside the tree is not part of it: its
  // files are never removed with the folder it sits in.
  const uint64_t mount = mount_of(top.get());
  if (mount != mount_of(parent_fd)) return kMountRoot;
  open_up(top.get(), now);

  FolderWalk walk(std::move(top), name);
  struct Listing {
    std::vector<DirEntry> entries;
    size_t next = 0;
  };
  std::vector<Listing> listings(1);
  if (int e = read_entries(walk.fd(), listings.back().entries)) return e;
  // Into the folder `child` of the current one, and its names read.
  auto enter = [&](const std::string& child) {
    if (int f = hook_fault(child)) return f;
    int e = walk.down(child);
    if (e == EACCES && open_up_at(walk.fd(), child, nullptr)) e = walk.down(child);
    if (e) return e == kFolderLoop ? kMountInside : e;
    if (mount_of(walk.fd()) != mount) return kMountInside;
    open_up(walk.fd(), walk.status());
    listings.emplace_back();
    return read_entries(walk.fd(), listings.back().entries);
  };
  auto unlink_entry = [&](const std::string& entry) {
    if (int f = hook_fault(entry)) return f;
    return ::unlinkat(walk.fd(), entry.c_str(), 0) == 0 ? 0 : refused_at(errno, walk.fd(), entry, denial);
  };

  for (;;) {
    Listing& here = listings.back();
    if (here.next == here.entries.size()) {
      if (walk.depth() == 0) break;
      // Emptied: the folder itself goes, from the folder above.
      const std::string emptied = walk.name();
      if (int e = walk.up()) return e;
      listings.pop_back();
      if (::unlinkat(walk.fd(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return refused_at(errno, walk.fd(), emptied, denial);
      continue;
    }
    const DirEntry e = here.entries[here.next++];
    if (refuse && refuse(walk.name(), walk.status(), e.name)) return kRefused;
    bool is_dir = e.type == DT_DIR;
    if (e.type == DT_UNKNOWN || refuse_own) {
      struct stat st;
      if (::fstatat(walk.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return errno;
      }
      if (refuse_own && refuse_own(st)) return kRefused;
      is_dir = S_ISDIR(st.st_mode);
    }
    int err = 0;
    if (is_dir) {
      err = enter(e.name);
      // No longer a folder (swapped for a link or a file): remove that entry
      // itself; a link is never followed.
      if (err == ENOTDIR || err == ELOOP) err = unlink_entry(e.name);
    } else {
      err = unlink_entry(e.name);
      if (err == EISDIR || err == EPERM) {
        // Linux reports EISDIR, others EPERM, when it became a folder.
        struct stat st;
        if (::fstatat(walk.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
          denial = IoError{};  // not what refused it
          err = enter(e.name);
        }
      }
    }
    if (err == ENOENT) continue;  // gone meanwhile: nothing left to remove
    if (err) return err;
  }
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) return refused_at(errno, parent_fd, name, denial);
  return 0;
}

}  // namespace

std::optional<IoError> remove_entry(int dir_fd, const std::string& name, const struct stat& own,
                                    const Refusal& refuse, const OwnRefusal& refuse_own) {
  int err = 0;
  IoError denial;
  if (S_ISDIR(own.st_mode)) {
    err = remove_tree_at(dir_fd, name, own, refuse, refuse_own, denial);
    if (err == kRefused) return IoError{0, "it holds an entry that is never removed", FailureKind::Refused};
    // The checked folder was replaced by something else: touch nothing.
    if (err == ENOTDIR || err == ELOOP || err == kChanged)
      return IoError{0, "it changed while it was being removed"};
    if (err == kMountInside) return mount_inside_error();
    // As the system answers removing a mount point: busy.
    if (err == kMountRoot) return io_error(EBUSY);
  } else {
    err = hook_fault(name);
    if (!err && ::unlinkat(dir_fd, name.c_str(), 0) != 0) err = refused_at(errno, dir_fd, name, denial);
  }
  if (!err) return std::nullopt;
  IoError e = io_error(err);
  e.denied = denial.denied;
  e.denied_at = std::move(denial.denied_at);
  return e;
}

std::optional<IoError> remove_path(const std::string& path) {
  auto t = open_target(path);
  if (!t.ok()) return t.error();
  auto st = own_status(*t);
  if (!st.ok()) return st.error();
  return remove_entry(t->parent.get(), t->name, *st);
}

}  // namespace base
