#include "base/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/paths.h"

namespace base {

std::string os_error_text(int err) {
  char buf[256];
  const char* msg = strerror_r(err, buf, sizeof buf);  // GNU variant
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

Status write_file_atomic(const std::string& path, std::string_view contents, unsigned mode) {
  std::string dir = parent(path);
  if (dir.empty()) dir = ".";
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp = join(dir, "." + file_name(path) + ".tmp-" + std::to_string(getpid()) + "-" +
                                  std::to_string(rng() % 1000000000ULL));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return err(os_error_text(errno));
  fchmod(fd, mode);
  size_t off = 0;
  while (off < contents.size()) {
    ssize_t w = write(fd, contents.data() + off, contents.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      unlink(tmp.c_str());
      return err(os_error_text(e));
    }
    off += static_cast<size_t>(w);
  }
  if (fsync(fd) != 0) {
    int e = errno;
    close(fd);
    unlink(tmp.c_str());
    return err(os_error_text(e));
  }
  if (close(fd) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    return err(os_error_text(e));
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    return err(os_error_text(e));
  }
  // Make the rename itself durable.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Status::success();
}

namespace {

bool all_digits(std::string_view s) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The writer's process id when `name` is ".NAME.tmp-PID-N", otherwise 0.
pid_t temporary_writer(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const size_t tag = name.rfind(".tmp-");
  if (tag == std::string_view::npos || tag < 2) return 0;
  std::string_view rest = name.substr(tag + 5);
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return 0;
  std::string_view pid = rest.substr(0, dash), n = rest.substr(dash + 1);
  if (!all_digits(pid) || !all_digits(n)) return 0;
  const unsigned long long v = std::stoull(std::string(pid));
  return v > 0 && v <= 0x3fffffff ? static_cast<pid_t>(v) : 0;
}

}  // namespace

size_t sweep_interrupted_writes(const std::string& dir) {
  // Only the real data folder, the user's own: the folder swapped for a link
  // (a trailing "/" would follow it) or another's holds no leftovers of ours.
  std::string own = dir;
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  int dfd = open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return 0;
  struct stat folder;
  if (fstat(dfd, &folder) != 0 || folder.st_uid != getuid()) {
    close(dfd);
    return 0;
  }
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return 0;
  }
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(d)) {
    const pid_t writer = temporary_writer(e->d_name);
    if (writer == 0) continue;
    // A writer still running (another instance) keeps its file.
    if (writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
    stale.emplace_back(e->d_name);
  }
  size_t removed = 0;
  for (const auto& name : stale) {
    struct stat st;
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
  }
  closedir(d);  // closes dfd
  return removed;
}

namespace {

// Everything left to read from `fd`, which it closes; past `max_bytes` an
// error, or with `cut` the first `max_bytes` bytes.
Result<std::string> read_all(int fd, uint64_t max_bytes, bool cut = false) {
  std::string out;
  char buf[65536];
  for (;;) {
    const uint64_t want = cut ? std::min<uint64_t>(sizeof buf, max_bytes - out.size()) : sizeof buf;
    if (want == 0) break;
    ssize_t got = read(fd, buf, static_cast<size_t>(want));
    if (got < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      return err(os_error_text(e));
    }
    if (got == 0) break;
    out.append(buf, static_cast<size_t>(got));
    if (out.size() > max_bytes) {
      close(fd);
      return err("file too large");
    }
  }
  close(fd);
  return out;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(os_error_text(errno));
  return read_all(fd, UINT64_MAX);
}

namespace {

// A descriptor of a regular file, or an error.
Result<int> open_regular(const std::string& path, struct stat& st) {
  // O_NONBLOCK: opening a pipe with no writer would otherwise wait forever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return err(os_error_text(errno));
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return err(os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return err("not a regular file");
  }
  return fd;
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes) {
  struct stat st {};
  auto fd = open_regular(path, st);
  if (!fd) return err(fd.error());
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(*fd);
    return err("file too large");
  }
  return read_all(*fd, max_bytes);  // the limit again: it may grow while read
}

Result<std::string> read_regular_file_start(const std::string& path, uint64_t max_bytes) {
  struct stat st {};
  auto fd = open_regular(path, st);
  if (!fd) return err(fd.error());
  return read_all(*fd, max_bytes, true);
}

int make_dirs_code(const std::string& dir, unsigned mode) {
  std::string cur;
  size_t i = 0;
  if (dir[0] == '/') cur = "/", i = 1;
  while (i <= dir.size()) {
    size_t slash = dir.find('/', i);
    if (slash == std::string::npos) slash = dir.size();
    std::string comp = dir.substr(i, slash - i);
    i = slash + 1;
    if (comp.empty()) continue;
    if (!cur.empty() && cur.back() != '/') cur.push_back('/');
    cur += comp;
    if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return errno;
    if (i > dir.size()) break;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return 0;
}

Status make_dirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return err("empty path");
  if (int e = make_dirs_code(dir, mode)) return err(os_error_text(e));
  return Status::success();
}

}  // namespace base
