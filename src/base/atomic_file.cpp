#include "base/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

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

// Everything left to read from `fd`, which it closes; an error past
// `max_bytes`.
Result<std::string> read_all(int fd, uint64_t max_bytes) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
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

Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes) {
  // O_NONBLOCK: opening a pipe with no writer would otherwise wait forever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err(os_error_text(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return err(os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return err("not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(fd);
    return err("file too large");
  }
  return read_all(fd, max_bytes);  // the limit again: it may grow while read
}

Status make_dirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return err("empty path");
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
    if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return err(os_error_text(errno));
    if (i > dir.size()) break;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return err(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return err(os_error_text(ENOTDIR));
  return Status::success();
}

}  // namespace base
