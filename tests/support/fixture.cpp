#include "support/fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/clock.h"

namespace support {

namespace {

std::string errno_text() { return std::strerror(errno); }

int remove_entry(const char* p, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP || type == FTW_D) {
    ::rmdir(p);
  } else {
    ::unlink(p);
  }
  return 0;
}

void remove_tree(const std::string& path) {
  if (path.size() < 6) return;  // never anything like "/" or "/tmp"
  // Depth first, links not followed, no crossing into other file systems.
  nftw(path.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void make_parents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string p = path.substr(0, i);
    if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) ADD_FAILURE() << "mkdir " << p << ": " << errno_text();
  }
}

}  // namespace

TempDir::TempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string tmpl = std::string(t && *t ? t : "/tmp") + "/tolva-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "mkdtemp: " << errno_text();
    return;
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  if (!path_.empty()) remove_tree(path_);
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

FakeHome::FakeHome(bool set_home_env) {
  home_ = tmp_ / "home";
  if (::mkdir(home_.c_str(), 0755) != 0) ADD_FAILURE() << "mkdir " << home_ << ": " << errno_text();
  if (set_home_env) env_.emplace("HOME", home_);
}

FakeHome::~FakeHome() = default;

std::string FakeHome::path(std::string_view rel) const {
  if (!rel.empty() && rel.front() == '/') return std::string(rel);
  if (rel.empty()) return home_;
  return home_ + "/" + std::string(rel);
}

std::string FakeHome::dir(std::string_view rel, unsigned mode) {
  std::string p = path(rel);
  make_parents(p + "/");
  ::chmod(p.c_str(), mode);
  return p;
}

std::string FakeHome::file(std::string_view rel, std::string_view contents) {
  std::string p = path(rel);
  write_file(p, contents);
  return p;
}

std::string FakeHome::file_of_size(std::string_view rel, uint64_t bytes) {
  std::string p = file(rel);
  if (bytes == 0) return p;
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || ::fallocate(fd, 0, 0, static_cast<off_t>(bytes)) != 0)
    ADD_FAILURE() << "fallocate " << p << ": " << errno_text();
  if (fd >= 0) ::close(fd);
  return p;
}

std::string FakeHome::sparse_file(std::string_view rel, uint64_t length, uint64_t allocated) {
  std::string p = file(rel);
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    ADD_FAILURE() << "open " << p << ": " << errno_text();
    return p;
  }
  if (allocated > 0) {
    std::string chunk(static_cast<size_t>(std::min<uint64_t>(allocated, 1 << 20)), 'x');
    uint64_t done = 0;
    while (done < allocated) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), allocated - done));
      if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
        ADD_FAILURE() << "write " << p << ": " << errno_text();
        break;
      }
      done += n;
    }
    ::fsync(fd);  // so the block count is settled when the test reads it
  }
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) ADD_FAILURE() << "ftruncate " << p << ": " << errno_text();
  ::close(fd);
  return p;
}

std::string FakeHome::symlink(std::string_view rel, std::string_view target) {
  std::string p = path(rel);
  make_parents(p);
  if (::symlink(std::string(target).c_str(), p.c_str()) != 0) ADD_FAILURE() << "symlink " << p << ": " << errno_text();
  return p;
}

void FakeHome::set_times(std::string_view rel, int64_t atime, int64_t mtime) {
  std::string p = path(rel);
  struct timespec ts[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
  if (::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
    ADD_FAILURE() << "utimensat " << p << ": " << errno_text();
}

void FakeHome::set_mtime(std::string_view rel, int64_t mtime) {
  std::string p = path(rel);
  struct timespec ts[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
  if (::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
    ADD_FAILURE() << "utimensat " << p << ": " << errno_text();
}

void FakeHome::set_age(std::string_view rel, int64_t seconds) {
  int64_t t = base::unix_now() - seconds;
  set_times(rel, t, t);
}

ScratchVolume::ScratchVolume() {
  if (::mkdir("/Volumes", 0755) != 0 && errno != EEXIST) return;
  std::string tmpl = "/Volumes/tolva-XXXXXX";
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

ScratchVolume::~ScratchVolume() {
  if (!path_.empty()) remove_tree(path_);
}

std::string ScratchVolume::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

uint64_t allocated_size(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  uint64_t blocks = static_cast<uint64_t>(st.st_blocks);
  uint64_t by_blocks = blocks >= (1ull << 55) ? UINT64_MAX : blocks * 512;
  uint64_t len = static_cast<uint64_t>(st.st_size);
  return std::min(by_blocks, len);
}

void write_file(const std::string& p, std::string_view contents) {
  make_parents(p);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "open " << p << ": " << errno_text();
    return;
  }
  size_t off = 0;
  while (off < contents.size()) {
    ssize_t w = ::write(fd, contents.data() + off, contents.size() - off);
    if (w <= 0) {
      ADD_FAILURE() << "write " << p << ": " << errno_text();
      break;
    }
    off += static_cast<size_t>(w);
  }
  ::close(fd);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool returns_despite_pipe(const std::string& path, const std::function<void()>& body,
                          std::chrono::milliseconds wait) {
  make_parents(path);
  EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
  auto done = std::async(std::launch::async, body);
  if (done.wait_for(wait) == std::future_status::ready) return true;
  // Stuck opening or reading: a writer that closes at once gives it an end.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return false;
}

}  // namespace support
