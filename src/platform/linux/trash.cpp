// The freedesktop.org Trash: an item goes to files/ under a name not yet
// taken, and info/NAME.trashinfo says where it came from and when, so a file
// manager can put it back. The move is one rename, never a copy and delete.
// An item on the home Trash's file system goes to the home Trash; one on a
// file system mounted inside the home folder goes to that file system's own
// Trash ($topdir/.Trash/$uid when $topdir/.Trash is a real folder with the
// sticky bit, else $topdir/.Trash-$uid), its record then holding the path
// relative to $topdir; so does one on an attached drive (/media/$USER/NAME,
// /run/media/$USER/NAME). Anything else is refused.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/linux/linux.h"
#include "base/descriptors.h"

namespace platform::linux_os {

namespace {

std::string trash_dir_for(const std::string& home) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return base::join(xdg, "Trash");
  if (home.empty()) return "";
  return base::join(home, ".local/share/Trash");
}

// Percent-encoding of the Path key: everything but unreserved bytes and "/".
std::string percent_encode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string deletion_date(bool read_zone) {
  time_t now = static_cast<time_t>(base::unix_now());
  struct tm local;
  if (read_zone) tzset();  // the zone may have changed since the last clean
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return path;
  std::string out = base::join(cwd, path);
  std::free(cwd);
  return out;
}

// "name", then "name.2", "name.3", ... before the extension when there is one.
std::string candidate(const std::string& name, int n) {
  if (n == 1) return name;
  std::string ext = base::extension(name);
  if (ext.empty() || ext.size() + 1 >= name.size()) return name + "." + std::to_string(n);
  return name.substr(0, name.size() - ext.size() - 1) + "." + std::to_string(n) + "." + ext;
}

bool write_all(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t w = ::write(fd, s.data() + off, s.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(w);
  }
  return true;
}

// The Trash's own info/ folder, reached from its top folder without
// following a link: info/ a link to elsewhere would have the records'
// bookkeeping remove files there.
base::Fd open_info_dir(int top_fd) {
  return base::Fd(::openat(top_fd, "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes one record, and only when it is a regular file: a folder or
// anything else under a record's name is not the Trash's.
void unlink_record(int info_fd, const std::string& record) {
  struct stat st;
  if (::fstatat(info_fd, record.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    (void)::unlinkat(info_fd, record.c_str(), 0);
}

constexpr const char* kOtherDrive = "it is on another drive than your Trash folder";
constexpr const char* kKeptTrashText = "its drive's Trash folder would lie inside a folder on your Keep List";
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The top folder of the mount that holds the open folder, reached by ".."
// from it: never by a path, which a folder swapped for a link on the way
// could lead elsewhere.
base::Fd mount_top_of(int dir_fd) {
  const uint64_t mount = base::mount_of(dir_fd);
  base::Fd top(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  for (int hops = 0; top.valid() && hops < 4096; ++hops) {
    base::Fd up(::openat(top.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat here, above;
    if (!up.valid() || ::fstat(top.get(), &here) != 0 || ::fstat(up.get(), &above) != 0) return base::Fd();
    if (base::mount_of(up.get()) != mount || (here.st_dev == above.st_dev && here.st_ino == above.st_ino)) return top;
    top = std::move(up);
  }
  return base::Fd();
}

// A folder `name` in `dir_fd`, made 0700 when asked and missing; never
// through a link.
base::Fd sub_dir(int dir_fd, const std::string& name, bool create) {
  if (create && ::mkdirat(dir_fd, name.c_str(), 0700) != 0 && errno != EEXIST) return base::Fd();
  return base::Fd(::openat(dir_fd, name.c_str(), kDirFlags));
}

bool owned_folder(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// A Trash folder of a drive: its name relative to the drive's top folder,
// and the folder itself, open.
struct DriveTrash {
  std::string name;
  base::Fd folder;
};

// The Trash folders of the drive whose top folder is open as `top_fd`:
// ".Trash/$uid" when ".Trash" is a real folder with the sticky bit, and
// ".Trash-$uid"; each reached from the top folder without following a link,
// and the user's own. With `create`, the one to use (made when missing);
// without, those that exist.
std::vector<DriveTrash> drive_trash_folders(int top_fd, bool create) {
  std::vector<DriveTrash> out;
  const std::string uid = std::to_string(::getuid());
  base::Fd shared(::openat(top_fd, ".Trash", kDirFlags));
  struct stat st;
  if (shared.valid() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
    base::Fd mine = sub_dir(shared.get(), uid, create);
    if (mine.valid() && owned_folder(mine.get())) {
      out.push_back({".Trash/" + uid, std::move(mine)});
      if (create) return out;
    }
  }
  base::Fd own = sub_dir(top_fd, ".Trash-" + uid, create);
  if (own.valid() && owned_folder(own.get())) out.push_back({".Trash-" + uid, std::move(own)});
  return out;
}

// The real home folder; empty without HOME.
std::string real_home() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return "";
  return base::real_path_or_same(home);
}

// Not base::strictly_under: a folder is taken as written here, a trailing
// "/" included.
bool strictly_inside(const std::string& path, const std::string& folder) {
  return folder.size() > 1 && path.size() > folder.size() + 1 && base::starts_with(path, folder) &&
         path[folder.size()] == '/';
}

// The drives that have a Trash of their own: the mounts whose mount point
// lies strictly inside `home`, then the attached drives, in mount order,
// each once.
std::vector<MountEntry> drives_with_a_trash(const std::string& home) {
  std::vector<MountEntry> out;
  for (auto& m : mount_table())
    if (strictly_inside(m.point, home)) out.push_back(std::move(m));
  for (auto& m : drive_mounts())
    if (std::none_of(out.begin(), out.end(), [&](const MountEntry& e) { return e.id == m.id; }))
      out.push_back(std::move(m));
  return out;
}

// Whether the open folder is the top folder of an attached drive.
bool is_drive(int top_fd) {
  const uint64_t mount = base::mount_of(top_fd);
  for (const auto& m : drive_mounts())
    if (m.id == mount) return true;
  return false;
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

constexpr const char* kChangedText = "it changed while it was being moved";

// A Trash folder's files/ and info/, reached from it without following a link.
struct TrashParts {
  base::Fd files, info;
};

base::Result<TrashParts, base::IoError> open_parts(int trash_fd) {
  TrashParts parts{base::Fd(::openat(trash_fd, "files", kDirFlags)), open_info_dir(trash_fd)};
  if (!parts.info.valid() || !parts.files.valid()) return base::io_error(errno);
  return parts;
}

}  // namespace
}  // namespace platform::linux_os

// The Trash folders one clean's moves have opened: the home Trash, and each
// drive's by the mount its items lie on (the same mount, the same top
// folder, so its checks hold for every item there).
struct platform::TrashSession {
  struct Drive {
    uint64_t mount = 0;
    std::string top_path;
    linux_os::TrashParts parts;
  };
  std::optional<linux_os::TrashParts> home;
  uint64_t home_mount = 0;
  std::vector<Drive> drives;
  bool zone_read = false;  // the time zone is read once per clean
};

namespace platform::linux_os {
namespace {

// The item goes to `parts` of a Trash folder, with its record in info/
// holding `path_key`: renamed from its open folder, then confirmed to be the
// entry that was checked.
base::IoStatus move_into(const TrashParts& parts, const TrashItem& item, const std::string& path_key,
                       TrashSession& session) {
  const int info_fd = parts.info.get(), files_fd = parts.files.get();
  const std::string record = "[Trash Info]\nPath=" + percent_encode(path_key) +
                             "\nDeletionDate=" + deletion_date(!session.zone_read) + "\n";
  session.zone_read = true;
  const char* from = item.name.c_str();
  for (int n = 1; n < 100000; ++n) {
    const std::string entry = candidate(item.name, n);
    const std::string info_name = entry + ".trashinfo";
    // Creating the .trashinfo exclusively claims the name.
    int fd = ::openat(info_fd, info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return base::io_error(errno);
    }
    bool wrote = write_all(fd, record);
    int write_err = errno;
    ::close(fd);
    auto drop_info = [&] { unlink_record(info_fd, info_name); };
    if (!wrote) {
      drop_info();
      return base::io_error(write_err);
    }
    // Never replaces an item already in the Trash under that name.
    int rc = ::renameat2(item.dir_fd, from, files_fd, entry.c_str(), RENAME_NOREPLACE);
    bool plain_rename = false;
    if (rc != 0 && errno == EINVAL) {
      // A file system without the no-replace flag: test, then rename.
      struct stat taken;
      if (::fstatat(files_fd, entry.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
      } else {
        plain_rename = true;
        rc = ::renameat(item.dir_fd, from, files_fd, entry.c_str());
      }
    }
    if (rc == 0) {
      // Something else took the name between the checks and the rename: it
      // goes back where it was, and nothing is reported as moved.
      struct stat moved;
      if (::fstatat(files_fd, entry.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && same_entry(moved, item.own))
        return base::IoStatus::success();
      int back = plain_rename ? ::renameat(files_fd, entry.c_str(), item.dir_fd, from)
                              : ::renameat2(files_fd, entry.c_str(), item.dir_fd, from, RENAME_NOREPLACE);
      if (back == 0) drop_info();  // otherwise it stays in the Trash with its record, to be put back from there
      return base::IoError{0, kChangedText};
    }
    int e = errno;
    drop_info();
    if (e == EEXIST) continue;
    if (e == EXDEV) return base::IoError{EXDEV, kOtherDrive};
    return base::io_error(e);
  }
  return base::IoError{0, "no free name in the Trash"};
}

// The home Trash, made when missing, with the mount its files/ lies on;
// kept in the session once it opened.
base::IoStatus open_home_trash(TrashSession& session) {
  if (session.home) return base::IoStatus::success();
  std::string trash = home_trash_dir();
  if (trash.empty()) return base::IoError{0, "Could not find HOME directory"};
  const std::string files = base::join(trash, "files");
  const std::string info = base::join(trash, "info");
  for (const std::string& part : {files, info})
    if (int e = base::make_dirs_code(part, 0700)) return base::io_error(e);
  base::Fd files_fd(::open(files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!files_fd.valid()) return base::io_error(errno);
  base::Fd top_dir(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top_dir.valid()) return base::io_error(errno);
  auto parts = open_parts(top_dir.get());
  if (!parts) return parts.error();
  session.home_mount = base::mount_of(files_fd.get());
  session.home = std::move(*parts);
  return base::IoStatus::success();
}

// The Trash of the drive that holds the item's folder, made when missing,
// once its checks passed; kept in the session by the folder's mount.
base::Result<const TrashSession::Drive*, base::IoError> open_drive_trash(const TrashItem& item, uint64_t item_mount,
                                                          TrashSession& session) {
  for (const auto& d : session.drives)
    if (d.mount == item_mount) return &d;
  // Reached from the top of the item's own mount.
  base::Fd top = mount_top_of(item.dir_fd);
  const std::string top_path = top.valid() ? base::folder_path(top.get()) : "";
  const std::string home = real_home();
  if (top_path.empty() || home.empty() || !(strictly_inside(top_path, home) || is_drive(top.get())))
    return base::IoError{0, kOtherDrive};
  // Its Trash is never made, or used, inside a kept folder: emptying it
  // would delete what the Keep List holds.
  if (item.may_hold_trash) {
    const std::string uid = std::to_string(::getuid());
    for (const std::string& trash_name : {std::string(".Trash"), ".Trash/" + uid, ".Trash-" + uid})
      if (!item.may_hold_trash(top.get(), trash_name)) return base::IoError{0, kKeptTrashText};
  }
  auto trashes = drive_trash_folders(top.get(), true);
  if (trashes.empty()) return base::IoError{0, kOtherDrive};
  const int trash_dir = trashes.front().folder.get();
  for (const char* part : {"files", "info"})
    if (::mkdirat(trash_dir, part, 0700) != 0 && errno != EEXIST) return base::io_error(errno);
  auto parts = open_parts(trash_dir);
  if (!parts) return parts.error();
  session.drives.push_back(TrashSession::Drive{item_mount, top_path, std::move(*parts)});
  return &session.drives.back();
}

base::IoStatus move_with(const TrashItem& item, TrashSession& session) {
  if (auto s = open_home_trash(session); !s) return s;

  const std::string& name = item.name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return base::io_error(EINVAL);
  struct stat now;
  if (::fstatat(item.dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return base::io_error(errno);
  if (!same_entry(now, item.own)) return base::IoError{0, kChangedText};

  // The rename happens in the item's open folder: its mount decides the
  // Trash.
  const uint64_t item_mount = base::mount_of(item.dir_fd);
  if (item_mount == session.home_mount) return move_into(*session.home, item, absolute(item.path), session);

  // A file system mounted inside the home folder, or an attached drive: its
  // own Trash.
  const std::string folder = base::folder_path(item.dir_fd);
  if (folder.empty()) return base::IoError{0, kOtherDrive};
  auto drive = open_drive_trash(item, item_mount, session);
  if (!drive) return drive.error();
  const std::string& top_path = (*drive)->top_path;
  if (!strictly_inside(folder, top_path) && folder != top_path) return base::IoError{0, kOtherDrive};
  // Relative to the top folder, as such a Trash's records are.
  const std::string relative = base::join(folder, name).substr(top_path.size() + 1);
  return move_into((*drive)->parts, item, relative, session);
}

}  // namespace

std::shared_ptr<TrashSession> start_trash_session() { return std::make_shared<TrashSession>(); }

base::IoStatus move_to_trash(const TrashItem& item) {
  if (item.session) return move_with(item, *item.session);
  TrashSession once;
  return move_with(item, once);
}

std::vector<TrashLocation> trash_locations(const std::string& home) {
  std::string trash = trash_dir_for(home);
  if (trash.empty()) return {};
  std::vector<TrashLocation> out{TrashLocation{
      "User Trash", base::join(trash, "files"),
      std::make_shared<const base::Fd>(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))}};
  // The Trash folders of the file systems mounted inside the home folder
  // and of the attached drives, each reached from that mount's own top
  // folder.
  for (const auto& m : drives_with_a_trash(base::real_path_or_same(home))) {
    base::Fd top = open_mount_top(m);
    if (!top.valid()) continue;
    for (auto& t : drive_trash_folders(top.get(), false))
      out.push_back(TrashLocation{"User Trash", base::join(base::join(m.point, t.name), "files"),
                                  std::make_shared<const base::Fd>(std::move(t.folder))});
  }
  return out;
}

namespace {

// A part of the Trash folder (files/ or info/), never through a link.
base::Fd trash_part(const TrashLocation& where, const char* part) {
  if (!where.folder || !where.folder->valid()) {
    errno = EBADF;
    return base::Fd();
  }
  return base::Fd(::openat(where.folder->get(), part, kDirFlags));
}

}  // namespace

void trash_entry_removed(const TrashLocation& where, const std::string& entry_name) {
  if (entry_name.empty() || entry_name.find('/') != std::string::npos) return;
  base::Fd info = trash_part(where, "info");
  if (info.valid()) unlink_record(info.get(), entry_name + ".trashinfo");
}

void trash_emptied(const TrashLocation& where) {
  // A record is removed only from the Trash's own info/ folder.
  base::Fd info = trash_part(where, "info");
  if (!info.valid()) return;
  base::Fd files = trash_part(where, "files");
  if (!files.valid() && errno != ENOENT) return;  // a link or unreadable: the entries are unknown
  int list_fd = ::dup(info.get());
  DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (!d) {
    if (list_fd >= 0) ::close(list_fd);
    return;
  }
  std::vector<std::string> orphans;
  const std::string suffix = ".trashinfo";
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= suffix.size() || !base::ends_with(name, suffix)) continue;
    std::string entry = name.substr(0, name.size() - suffix.size());
    struct stat st;
    // Without a files/ folder no entry is left at all.
    if (files.valid() && ::fstatat(files.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (files.valid() && errno != ENOENT) continue;
    orphans.push_back(std::move(name));
  }
  ::closedir(d);
  for (const auto& name : orphans) unlink_record(info.get(), name);
}

}  // namespace platform::linux_os
