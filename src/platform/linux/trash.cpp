// The freedesktop.org home Trash: an item goes to files/ under a name not yet
// taken, and info/NAME.trashinfo says where it came from and when, so a file
// manager can put it back. The move is one rename, never a copy and delete:
// an item on another file system than the Trash is refused.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/linux/linux.h"
#include "base/remove.h"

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

std::string deletion_date() {
  time_t now = static_cast<time_t>(base::unix_now());
  struct tm local;
  tzset();  // the zone may have changed since the last call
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

}  // namespace

base::Status move_to_trash(const std::string& path) {
  std::string trash = home_trash_dir();
  if (trash.empty()) return base::err("Could not find HOME directory");
  const std::string files = base::join(trash, "files");
  const std::string info = base::join(trash, "info");
  if (auto s = base::make_dirs(files, 0700); !s) return s;
  if (auto s = base::make_dirs(info, 0700); !s) return s;

  const std::string original = absolute(path);
  const std::string name = base::file_name(original);
  if (name.empty() || name == "." || name == "..") return base::err(base::os_error_text(EINVAL));
  struct stat item, files_st;
  if (::lstat(original.c_str(), &item) != 0) return base::err(base::os_error_text(errno));
  if (::stat(files.c_str(), &files_st) != 0) return base::err(base::os_error_text(errno));
  if (item.st_dev != files_st.st_dev) return base::err("it is on another drive than your Trash folder");

  base::Fd info_dir(::open(info.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  base::Fd files_dir(::open(files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!info_dir.valid() || !files_dir.valid()) return base::err(base::os_error_text(errno));

  const std::string record = "[Trash Info]\nPath=" + percent_encode(original) + "\nDeletionDate=" + deletion_date() + "\n";
  for (int n = 1; n < 100000; ++n) {
    const std::string entry = candidate(name, n);
    const std::string info_name = entry + ".trashinfo";
    // Creating the .trashinfo exclusively claims the name.
    int fd = ::openat(info_dir.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return base::err(base::os_error_text(errno));
    }
    bool wrote = write_all(fd, record);
    int write_err = errno;
    ::close(fd);
    auto drop_info = [&] { (void)base::remove_path(base::join(info, info_name)); };
    if (!wrote) {
      drop_info();
      return base::err(base::os_error_text(write_err));
    }
    // Never replaces an item already in the Trash under that name.
    int rc = ::renameat2(AT_FDCWD, original.c_str(), files_dir.get(), entry.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
      // A file system without the no-replace flag: test, then rename.
      struct stat taken;
      if (::fstatat(files_dir.get(), entry.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
      } else {
        rc = ::renameat(AT_FDCWD, original.c_str(), files_dir.get(), entry.c_str());
      }
    }
    if (rc == 0) return base::Status::success();
    int e = errno;
    drop_info();
    if (e == EEXIST) continue;
    if (e == EXDEV) return base::err("it is on another drive than your Trash folder");
    return base::err(base::os_error_text(e));
  }
  return base::err("no free name in the Trash");
}

std::vector<TrashLocation> trash_locations(const std::string& home) {
  std::string trash = trash_dir_for(home);
  if (trash.empty()) return {};
  return {TrashLocation{"User Trash", base::join(trash, "files")}};
}

void trash_entry_removed(const TrashLocation& where, const std::string& entry_name) {
  if (entry_name.empty() || entry_name.find('/') != std::string::npos) return;
  std::string info = base::join(base::join(base::parent(where.path), "info"), entry_name + ".trashinfo");
  (void)base::remove_path(info);
}

void trash_emptied(const TrashLocation& where) {
  // Both folders by descriptor, neither through a link: a record is removed
  // only from the Trash's own info/ folder.
  base::Fd top(::open(base::parent(where.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) return;
  base::Fd info(::openat(top.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!info.valid()) return;
  base::Fd files(::openat(top.get(), base::file_name(where.path).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
  for (const auto& name : orphans) {
    struct stat st;
    if (::fstatat(info.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      (void)::unlinkat(info.get(), name.c_str(), 0);
  }
}

}  // namespace platform::linux_os
