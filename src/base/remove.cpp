#include "base/remove.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/paths.h"

namespace base {

IoError io_error(int code) {
  if (code == kFolderChanged) return IoError{0, "it changed while it was being removed"};
  if (code == kFolderLoop) return IoError{0, "a folder inside it leads back to itself"};
  return IoError{code, base::os_error_text(code)};
}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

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

std::string resolved_dir(int fd, const std::string& as_named) {
  std::string known = folder_path(fd);
  return known.empty() ? real_path_or_same(as_named) : known;
}

}  // namespace

int read_entries(int dir_fd, std::vector<DirEntry>& out) {
  // The listing starts where the descriptor's own position is: a folder
  // opened again through ".." is read from its start all the same.
  if (::lseek(dir_fd, 0, SEEK_SET) < 0) return errno;
  // Straight from the system into one buffer, without a directory stream
  // of its own to set up for each folder.
  alignas(struct dirent64) char buf[32768];
  for (;;) {
    const ssize_t n = ::getdents64(dir_fd, buf, sizeof buf);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const auto* de = reinterpret_cast<const struct dirent64*>(buf + at);
      at += de->d_reclen;
      const std::string_view name(de->d_name);
      if (name != "." && name != "..") out.push_back({std::string(name), de->d_type});
    }
  }
}

FolderWalk::FolderWalk(Fd top, std::string name) {
  struct stat st {};
  if (::fstat(top.get(), &st) == 0) on_path_.insert({st.st_dev, st.st_ino});
  path_.push_back(Step{std::move(name), st, std::move(top)});
}

int FolderWalk::down(const std::string& name) {
  Fd next(::openat(fd(), name.c_str(), kDirFlags));
  if (!next.valid()) return errno;
  struct stat st;
  if (::fstat(next.get(), &st) != 0) return errno;
  if (!on_path_.insert({st.st_dev, st.st_ino}).second) return kFolderLoop;
  path_.push_back(Step{name, st, std::move(next)});
  if (path_.size() > kHeld) path_[path_.size() - 1 - kHeld].fd = Fd();
  return 0;
}

int FolderWalk::up() {
  Step& below = path_.back();
  Step& above = path_[path_.size() - 2];
  if (!above.fd.valid()) {
    Fd again(::openat(below.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!again.valid()) return errno;
    struct stat st;
    if (::fstat(again.get(), &st) != 0) return errno;
    if (st.st_dev != above.st.st_dev || st.st_ino != above.st.st_ino) return kFolderChanged;
    above.fd = std::move(again);
  }
  on_path_.erase({below.st.st_dev, below.st.st_ino});
  path_.pop_back();
  return 0;
}

uint64_t mount_of(int fd) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
    return sx.stx_mnt_id;
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_dev) | (uint64_t{1} << 63);
}

namespace {

constexpr int kChanged = kFolderChanged;  // the folder is not the one that was checked
constexpr int kMountInside = -2;  // another file system is mounted there
constexpr int kMountRoot = -3;    // the folder itself is the root of a mount
constexpr int kRefused = -4;      // an entry the caller refuses to remove

// Removes the folder `name` of the open folder `parent_fd`, whose status was
// checked as `expect`, with its whole tree: every folder's names are read
// first, so the listing is not disturbed by the removals, then each entry
// is removed, a folder once it is empty.
int remove_tree_at(int parent_fd, const std::string& name, const struct stat& expect, const Refusal& refuse) {
  if (int f = hook_fault(name)) return f;
  Fd top(::openat(parent_fd, name.c_str(), kDirFlags));
  if (!top.valid()) return errno;
  struct stat now;
  if (::fstat(top.get(), &now) != 0) return errno;
  if (now.st_dev != expect.st_dev || now.st_ino != expect.st_ino) return kChanged;
  // A drive, share or bind mount inside the tree is not part of it: its
  // files are never removed with the folder it sits in.
  const uint64_t mount = mount_of(top.get());
  if (mount != mount_of(parent_fd)) return kMountRoot;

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
    if (int e = walk.down(child)) return e == kFolderLoop ? kMountInside : e;
    if (mount_of(walk.fd()) != mount) return kMountInside;
    listings.emplace_back();
    return read_entries(walk.fd(), listings.back().entries);
  };
  auto unlink_entry = [&](const std::string& entry) {
    if (int f = hook_fault(entry)) return f;
    return ::unlinkat(walk.fd(), entry.c_str(), 0) == 0 ? 0 : errno;
  };

  for (;;) {
    Listing& here = listings.back();
    if (here.next == here.entries.size()) {
      if (walk.depth() == 0) break;
      // Emptied: the folder itself goes, from the folder above.
      const std::string emptied = walk.name();
      if (int e = walk.up()) return e;
      listings.pop_back();
      if (::unlinkat(walk.fd(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
      continue;
    }
    const DirEntry e = here.entries[here.next++];
    if (refuse && refuse(walk.name(), walk.status(), e.name)) return kRefused;
    bool is_dir = e.type == DT_DIR;
    if (e.type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(walk.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return errno;
      }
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
        if (::fstatat(walk.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
          err = enter(e.name);
      }
    }
    if (err == ENOENT) continue;  // gone meanwhile: nothing left to remove
    if (err) return err;
  }
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) return errno;
  return 0;
}

}  // namespace

std::string folder_path(int fd) {
  char buf[PATH_MAX + 1];
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(proc.c_str(), buf, PATH_MAX);
  if (n > 0 && buf[0] == '/') return std::string(buf, static_cast<size_t>(n));
  return "";
}

std::string real_path_or_same(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  return path;
}

IoResult<Target> open_target(const std::string& path) {
  // The system would read the path only up to a NUL byte: another place.
  if (path.find('\0') != std::string::npos) return {std::nullopt, io_error(EINVAL)};
  std::string name = base::file_name(path);
  if (name.empty() || name == "." || name == "..") return {std::nullopt, io_error(EINVAL)};
  std::string parent = base::parent(path);
  if (parent.empty()) parent = ".";
  Fd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {std::nullopt, io_error(errno)};
  Target t;
  t.resolved = base::join(resolved_dir(fd.get(), parent), name);
  t.parent = std::move(fd);
  t.name = std::move(name);
  t.trailing_slash = path.back() == '/';
  return {std::move(t), {}};
}

IoResult<struct stat> stat_following(const Target& t) {
  struct stat st;
  std::string name = t.trailing_slash ? t.name + "/" : t.name;
  if (::fstatat(t.parent.get(), name.c_str(), &st, 0) != 0) return {std::nullopt, io_error(errno)};
  return {st, {}};
}

IoResult<struct stat> stat_following(const Target& t, const struct stat& own) {
  if (S_ISLNK(own.st_mode)) return stat_following(t);
  if (t.trailing_slash && !S_ISDIR(own.st_mode)) return {std::nullopt, io_error(ENOTDIR)};
  return {own, {}};
}

IoResult<struct stat> own_status(const Target& t) {
  struct stat st;
  if (::fstatat(t.parent.get(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return {std::nullopt, io_error(errno)};
  return {st, {}};
}

std::optional<IoError> remove_entry(int dir_fd, const std::string& name, const struct stat& own,
                                    const Refusal& refuse) {
  int err = 0;
  if (S_ISDIR(own.st_mode)) {
    err = remove_tree_at(dir_fd, name, own, refuse);
    if (err == kRefused) return IoError{0, "it holds an entry that is never removed", true};
    // The checked folder was replaced by something else: touch nothing.
    if (err == ENOTDIR || err == ELOOP || err == kChanged)
      return IoError{0, "it changed while it was being removed"};
    if (err == kMountInside) return IoError{0, "a drive or share is mounted inside it"};
    // As the system answers removing a mount point: busy.
    if (err == kMountRoot) return io_error(EBUSY);
  } else {
    err = hook_fault(name);
    if (!err && ::unlinkat(dir_fd, name.c_str(), 0) != 0) err = errno;
  }
  if (err) return io_error(err);
  return std::nullopt;
}

std::optional<IoError> remove_path(const std::string& path) {
  auto t = open_target(path);
  if (!t.ok()) return t.error;
  auto st = own_status(*t.value);
  if (!st.ok()) return st.error;
  return remove_entry(t.value->parent.get(), t.value->name, *st.value);
}

}  // namespace base
