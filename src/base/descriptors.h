// The descriptor toolkit the remover, the Trash and the safety checks share:
// an owned descriptor, the folder that holds an item opened once with the
// item's name in it, status reads through that folder that never follow a
// final link, a folder listing, and a walk down a tree and back up by
// descriptors.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "base/result.h"

namespace base {

// What made the system refuse a removal or a move (EPERM, EACCES), told
// from the marks and owners of the entry and of the folder holding it, not
// from the error alone.
enum class Denied {
  Unknown,       // nothing there tells
  Unchangeable,  // marked immutable or append-only: nothing, not even its owner, may change it
  ReadOnly,      // the user's own folder, without write permission for its owner
  OtherOwner,    // another user's
};

// What kind of failure a file-system call met, as its callers answer it:
// each kind has its own words for the user (scan/failure_text.h), the rest
// are told by their text.
enum class FailureKind {
  Other,
  Denied,       // the system refused it (EPERM, EACCES): `denied` may tell what refused it
  Busy,         // in use, or a mount point (EBUSY)
  Gone,         // no longer there (ENOENT)
  MountInside,  // a drive or share is mounted inside the folder
  Refused,      // the remover met an entry its caller refuses to remove
};

// The kind of a failure with the system error number `code` (0: none).
FailureKind failure_kind(int code);

// A failed file-system call.
struct IoError {
  int code = 0;      // the system error number; 0 when the failure has none
  std::string text;  // "{message} (os error {n})", or the failure's own description
  FailureKind kind = FailureKind::Other;  // io_error sets it from the code
  // For a removal or move the system refused: what refused it, and where
  // that entry or folder really is (for a read-only folder inside a tree
  // being removed, the tree's top, whose whole tree wants write permission
  // back). Unknown and empty otherwise.
  Denied denied = Denied::Unknown;
  std::string denied_at = {};
};

// A folder met again below itself: only a mount brings it back into its own
// tree, and such a walk would never end.
inline constexpr int kFolderLoop = -5;
// A folder the walk came back up to is not the one it left (the folder below
// it was moved elsewhere meanwhile).
inline constexpr int kFolderChanged = -1;

// The error of a failed call, by its system error number, or one of the
// walk's own codes above.
IoError io_error(int code);

// A failed call or move as a value: success, or the error.
using IoStatus = Result<void, IoError>;

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// One entry of a folder listing: its name and its type as the listing gives
// it (DT_UNKNOWN when it gives none).
struct DirEntry {
  std::string name;
  unsigned char type;
};

// Calls `f(name, type)` for each entry of the open folder but "." and "..",
// from the descriptor's position on, as the system hands them out through
// `buf` (`size` bytes, aligned for dirent64): no directory stream and no
// text per entry. 0, or the error number (the entries before it were given).
template <class F>
int for_each_entry(int dir_fd, char* buf, size_t size, F&& f) {
  for (;;) {
    const ssize_t n = ::getdents64(dir_fd, buf, size);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const auto* de = reinterpret_cast<const struct dirent64*>(buf + at);
      at += de->d_reclen;
      const char* name = de->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      f(name, de->d_type);
    }
  }
}

// Every entry of the open folder but "." and "..", read whole before the
// caller changes anything in it; 0, or the error number (`out` then holds
// the entries read before it).
int read_entries(int dir_fd, std::vector<DirEntry>& out);

// A walk down a folder tree and back up again by descriptors that holds at
// most kHeld of them however deep it goes: a folder further up is closed on
// the way down and opened again through ".." from the folder below it on the
// way back, where it must still be the folder that was left (device and
// inode), or the walk goes no further (kFolderChanged).
class FolderWalk {
 public:
  static constexpr size_t kHeld = 16;

  // Starts in the open folder `top`, named `name` in the folder above it.
  FolderWalk(Fd top, std::string name);

  int fd() const { return path_.back().fd.get(); }  // the folder the walk is in
  const std::string& name() const { return path_.back().name; }
  const struct stat& status() const { return path_.back().st; }  // as it was opened
  size_t depth() const { return path_.size() - 1; }              // 0 in the top folder

  // Into the folder `name` of the current one, a link never followed: 0, or
  // the error number of the open (ENOTDIR or ELOOP: not a folder), or
  // kFolderLoop.
  int down(const std::string& name);
  // Back to the folder above (not above the top one): 0, kFolderChanged, or
  // the error number of opening it again.
  int up();

 private:
  struct Step {
    std::string name;
    struct stat st;
    Fd fd;  // closed once kHeld folders below it are open
  };
  std::vector<Step> path_;
  std::set<std::pair<dev_t, ino_t>> on_path_;
};

// An item to remove: the folder that holds it, open, and the item's name in
// it.
struct Target {
  Fd parent;
  std::string name;
  // Where the open parent folder really is (links resolved) joined with the
  // name; the final component itself is not resolved.
  std::string resolved;
  // The path ended in "/": it names a folder (or a link to one) only.
  bool trailing_slash = false;
};

// Opens the folder that holds `path` (symbolic links on the way to it are
// followed, as the path names them). The name is the last component, with
// trailing slashes ignored, so a final link is always handled as a link.
// Fails with EINVAL for "/", "", "." or ".." as the last component, and for
// a path holding a NUL byte.
Result<Target, IoError> open_target(const std::string& path);

// The item's status following a final link, or the error (ENOENT for a
// dangling link; ENOTDIR for a path written with a trailing "/" that names
// no folder).
Result<struct stat, IoError> stat_following(const Target& t);
// The same given the item's own status: read again only when that is a
// link.
Result<struct stat, IoError> stat_following(const Target& t, const struct stat& own);
// The item's own status (a final link is not followed).
Result<struct stat, IoError> own_status(const Target& t);

// Which mount the open entry belongs to: the mount's id where the system
// tells it (a btrfs subvolume is a device of its own but no mount), else its
// device (marked so the two never compare equal).
uint64_t mount_of(int fd);
// The same for the entry `name` of the open folder (a final link not
// followed): a folder that is a mount point gives the mount on it.
uint64_t mount_at(int dir_fd, const std::string& name);

// The entry `name` of the open folder `dir_fd` when it is marked
// unchangeable (immutable or append-only: nothing, not even the owner, may
// remove it or rename it), else that folder when it is so marked (nothing
// may be removed from it): where that one really is. "" when neither is, or
// the file system does not tell. Reads the marks without following a link.
std::string marked_unchangeable(int dir_fd, const std::string& name);

// Why the system refused (`e.code`, EPERM or EACCES) to remove or move the
// entry `name` out of the open folder `dir_fd`: the entry, else that folder,
// marked unchangeable; else (EACCES) that folder the user's own and
// read-only, or the entry so when it is a folder (a folder moved elsewhere
// changes its own ".." entry); else that folder another user's, or the
// entry when it is a folder or lies in a folder with the sticky bit. Sets
// `e.denied` and `e.denied_at`; reads without following a link.
void explain_denial(IoError& e, int dir_fd, const std::string& name);

// Where an open entry really is: the kernel's own answer for the
// descriptor, so the name cannot drift from what was opened; "" when the
// system gives none.
std::string folder_path(int fd);

// Where a path really is (every link resolved), or the path unchanged when
// it cannot be resolved.
std::string real_path_or_same(const std::string& path);

// Whether the path is a folder, symbolic links followed; false when its
// status cannot be read. By path: for look-ups, never for a removal's checks.
bool is_dir(const std::string& path);

}  // namespace base
