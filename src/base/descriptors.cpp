/*
 * Reaches entries through an open folder descriptor and a name, so a folder renamed meanwhile does
 * not redirect later calls. open_target opens the parent once and the status functions read the
 * entry relative to it. FolderWalk keeps the chain of folders from its top to the current one,
 * with device and inode for each, so it can close distant ones and check them on the way back.
 * Failures start as errno values or the walk's own codes, and io_error turns either into an
 * IoError, to which explain_denial can add the cause of a refusal.
 */
#include "base/descriptors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <optional>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/paths.h"

namespace base {

FailureKind failure_kind(int code) {
  switch (code) {
    case EPERM:
    case EACCES:
      return FailureKind::Denied;
    case EBUSY:
      return FailureKind::Busy;
    case ENOENT:
      return FailureKind::Gone;
    default:
      return FailureKind::Other;
  }
}

IoError io_error(int code) {
  // The walk's codes are negative, so they cannot clash with errno values; the error then carries
  // code 0 and keeps the kind Other.
  if (code == kFolderChanged) return IoError{0, "it changed while it was being removed"};
  if (code == kFolderLoop) return IoError{0, "a folder inside it leads back to itself"};
  return IoError{code, base::os_error_text(code), failure_kind(code)};
}

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor and keep its number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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
  return for_each_entry(dir_fd, buf, sizeof buf,
                        [&](const char* name, unsigned char type) { out.push_back({std::string(name), type}); });
}

FolderWalk::FolderWalk(Fd top, std::string name) {
  struct stat st {};
  // The top's identity goes in first, so down() also notices a mount that leads back to the top.
  if (::fstat(top.get(), &st) == 0) on_path_.insert({st.st_dev, st.st_ino});
  path_.push_back(Step{std::move(name), st, std::move(top)});
}

int FolderWalk::down(const std::string& name) {
  Fd next(::openat(fd(), name.c_str(), kDirFlags));
  if (!next.valid()) return errno;
  struct stat st;
  if (::fstat(next.get(), &st) != 0) return errno;
  // The set holds only the folders on the current path, since up() erases each one it leaves: a
  // folder met twice in separate branches is no loop. On failure `next` closes itself and the walk
  // stays where it was.
  if (!on_path_.insert({st.st_dev, st.st_ino}).second) return kFolderLoop;
  path_.push_back(Step{name, st, std::move(next)});
  // One step is added at a time, so closing one is enough: at 17 steps index 0 is closed, at 18
  // index 1, which leaves the last 16 open.
  if (path_.size() > kHeld) path_[path_.size() - 1 - kHeld].fd = Fd();
  return 0;
}

int FolderWalk::up() {
  Step& below = path_.back();
  // Needs a depth of at least 1; in the top folder this index would wrap around.
  Step& above = path_[path_.size() - 2];
  if (!above.fd.valid()) {
    Fd again(::openat(below.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!again.valid()) return errno;
    struct stat st;
    if (::fstat(again.get(), &st) != 0) return errno;
    // If the lower folder was moved, its ".." leads to the new parent. The check comes before
    // anything is stored, so a failed return leaves the path unchanged.
    if (st.st_dev != above.st.st_dev || st.st_ino != above.st.st_ino) return kFolderChanged;
    above.fd = std::move(again);
  }
  // Erased before the pop, because `below` refers to the element that pop_back destroys.
  on_path_.erase({below.st.st_dev, below.st.st_ino});
  path_.pop_back();
  return 0;
}

uint64_t mount_of(int fd) {
  struct statx sx;
  // The call can succeed on a kernel that does not know the mount id, so the returned mask tells
  // whether the field was filled.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
    return sx.stx_mnt_id;
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  // The top bit sets device numbers apart from mount ids: device 8:1, 0x801, becomes
  // 0x8000000000000801. A result of 0 means neither could be read.
  return static_cast<uint64_t>(st.st_dev) | (uint64_t{1} << 63);
}

uint64_t mount_at(int dir_fd, const std::string& name) {
  struct statx sx;
  if (::statx(dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
    return sx.stx_mnt_id;
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<uint64_t>(st.st_dev) | (uint64_t{1} << 63);
}

namespace {

// Whether the immutable or append-only mark is set on `name` of `dir_fd`
// ("" for the folder itself); nullopt when the system does not say.
std::optional<bool> marked(int dir_fd, const char* name) {
  const int at = *name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW;
  constexpr uint64_t kMarks = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  struct statx sx;
  if (::statx(dir_fd, name, at, STATX_TYPE | STATX_INO, &sx) != 0) return std::nullopt;
  // A clear attribute bit means "not set" only where the attributes mask covers it, so both marks
  // must be covered before the answer counts.
  if ((sx.stx_attributes_mask & kMarks) == kMarks) return (sx.stx_attributes & kMarks) != 0;
  // File systems that keep the marks without reporting them here: ask the
  // entry itself, opened only when it is a file or a folder (opening
  // anything else can block or act).
  if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode)) return std::nullopt;
  // For an empty name `own` stays at -1, so the caller's `dir_fd` is used below but not closed
  // here. O_NONBLOCK keeps the open from waiting if the entry has become a FIFO since the statx.
  Fd own(*name ? ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
  const int fd = *name ? own.get() : dir_fd;
  struct stat st;
  int flags = 0;
  // Inode and device must match the earlier statx, so the flags belong to the entry whose type was
  // checked.
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_ino != sx.stx_ino ||
      st.st_dev != makedev(sx.stx_dev_major, sx.stx_dev_minor) || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
    return std::nullopt;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

std::string marked_unchangeable(int dir_fd, const std::string& name) {
  if (!name.empty() && marked(dir_fd, name.c_str()).value_or(false)) return base::join(folder_path(dir_fd), name);
  if (marked(dir_fd, "").value_or(false)) return folder_path(dir_fd);
  return "";
}

void explain_denial(IoError& e, int dir_fd, const std::string& name) {
  auto found = [&](Denied why, std::string at) {
    e.denied = why;
    e.denied_at = std::move(at);
  };
  // The first cause that fits wins, and marks come first because they bind the owner too. When
  // nothing fits, `e` is left as it came.
  if (std::string marked = marked_unchangeable(dir_fd, name); !marked.empty())
    return found(Denied::Unchangeable, std::move(marked));
  struct stat folder, entry;
  if (::fstat(dir_fd, &folder) != 0) return;
  // `entry` is filled only when `named` is true, so each later use of it is guarded by `named` or
  // `folder_entry`.
  const bool named = !name.empty() && ::fstatat(dir_fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  const bool folder_entry = named && S_ISDIR(entry.st_mode);
  const uid_t me = ::geteuid();
  // Permissions refuse with EACCES; marks and the sticky bit with EPERM.
  if (e.code == EACCES && folder.st_uid == me && !(folder.st_mode & S_IWUSR))
    return found(Denied::ReadOnly, folder_path(dir_fd));
  if (e.code == EACCES && folder_entry && entry.st_uid == me && !(entry.st_mode & S_IWUSR))
    return found(Denied::ReadOnly, base::join(folder_path(dir_fd), name));
  if (folder.st_uid != me) return found(Denied::OtherOwner, folder_path(dir_fd));
  if (named && entry.st_uid != me && (folder_entry || (folder.st_mode & S_ISVTX)))
    return found(Denied::OtherOwner, base::join(folder_path(dir_fd), name));
}

std::string folder_path(int fd) {
  char buf[PATH_MAX + 1];
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(proc.c_str(), buf, PATH_MAX);
  // readlink adds no terminating NUL, so the length comes from `n`. Descriptors without a path,
  // such as pipes, give text like "pipe:[123]", which the leading slash test turns away.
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

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<Target, IoError> open_target(const std::string& path) {
  // The system would read the path only up to a NUL byte: another place.
  if (path.find('\0') != std::string::npos) return io_error(EINVAL);
  std::string name = base::file_name(path);
  if (name.empty() || name == "." || name == "..") return io_error(EINVAL);
  std::string parent = base::parent(path);
  // A bare name such as "b" has no parent text and is looked up in the current folder.
  if (parent.empty()) parent = ".";
  Fd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  Target t;
  // Built from the opened descriptor, and before the moves below empty `fd` and `name`.
  t.resolved = base::join(resolved_dir(fd.get(), parent), name);
  t.parent = std::move(fd);
  t.name = std::move(name);
  // `path` has a last byte here, as an empty one was refused above. "a/b/" gives the name "b" and
  // sets this flag.
  t.trailing_slash = path.back() == '/';
  return {std::move(t)};
}

Result<struct stat, IoError> stat_following(const Target& t) {
  struct stat st;
  // The slash put back makes the system itself answer ENOTDIR for anything but a folder or a link
  // to one.
  std::string name = t.trailing_slash ? t.name + "/" : t.name;
  if (::fstatat(t.parent.get(), name.c_str(), &st, 0) != 0) return io_error(errno);
  return st;
}

Result<struct stat, IoError> stat_following(const Target& t, const struct stat& own) {
  if (S_ISLNK(own.st_mode)) return stat_following(t);
  // Gives the error the system would give for the slash, without another call.
  if (t.trailing_slash && !S_ISDIR(own.st_mode)) return io_error(ENOTDIR);
  return own;
}

Result<struct stat, IoError> own_status(const Target& t) {
  struct stat st;
  if (::fstatat(t.parent.get(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return io_error(errno);
  return st;
}

}  // namespace base
