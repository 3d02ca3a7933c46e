// Small file-tree helpers for the walk and scan tests: a private temporary
// folder, files of a given length, links, and a clock whose every reading
// lies 51 ms after the previous one (so every progress notification emits).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/clock.h"

namespace testfs {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tolva-scan-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    // Unreadable folders left by a test must not stop the clean-up.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    chmod(path.c_str(), 0755);
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

inline void mkdirs(const std::string& p) { std::filesystem::create_directories(p); }

// A file of `len` bytes with every byte written (so it is fully allocated).
inline void write_file(const std::string& p, size_t len) {
  mkdirs(std::filesystem::path(p).parent_path());
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string chunk(std::min<size_t>(len, 1 << 16), 'x');
  size_t left = len;
  while (left > 0) {
    ssize_t n = write(fd, chunk.data(), std::min(left, chunk.size()));
    if (n <= 0) break;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

inline void link_to(const std::string& target, const std::string& link) {
  mkdirs(std::filesystem::path(link).parent_path());
  (void)symlink(target.c_str(), link.c_str());
}

// The allocated size the walks must count for a path (not following links).
inline uint64_t allocated(const std::string& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return 0;
  uint64_t blocks = static_cast<uint64_t>(st.st_blocks) * 512;
  uint64_t len = static_cast<uint64_t>(st.st_size);
  return blocks < len ? blocks : len;
}

// Installs a process clock whose monotonic reading moves 51 ms per read.
inline void install_stepping_clock() {
  static std::atomic<int64_t> steps{0};
  base::Clock c;
  const auto start = std::chrono::steady_clock::now();
  c.monotonic = [start] { return start + std::chrono::milliseconds(51) * steps.fetch_add(1); };
  c.unix_seconds = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  c.unix_nanos = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  c.sleep = [](std::chrono::nanoseconds) {};
  base::set_clock(std::move(c));
}

}  // namespace testfs
