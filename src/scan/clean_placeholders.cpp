// Temporary stand-ins until the keep list and the sizing walks land on
// main. Dropped at the merge.
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"
#include "base/text.h"
#include "base/clock.h"
#include "scan/path_rules.h"
#include "scan/walks.h"

namespace scan {

bool path_is_kept(const std::string& path, const std::vector<std::string>& keep) {
  std::string p = base::normalize_for_compare(path);
  for (const auto& k : keep) {
    std::string e = base::normalize_for_compare(k);
    // An entry that normalises to nothing is passed over, because its prefix would be "/" and
    // every absolute path would count as kept.
    if (e.empty()) continue;
    // The added slash makes the match end at a folder border: keeping /a/b covers /a/b/c but not
    // /a/bc.
    if (p == e || base::starts_with(p, e + "/")) return true;
  }
  return false;
}

uint64_t allocated_size(const struct stat& st) {
  uint64_t blocks = static_cast<uint64_t>(st.st_blocks);
  // A block is 512 bytes, so from 2^55 blocks on (2^55 * 2^9 = 2^64) the product would wrap; it is
  // capped instead.
  uint64_t alloc = blocks >= (1ULL << 55) ? UINT64_MAX : blocks * 512;
  uint64_t len = static_cast<uint64_t>(st.st_size);
  // A 100-byte file in 8 blocks counts 100, not 4096; a sparse file counts its blocks.
  return alloc < len ? alloc : len;
}

static uint64_t size_fd(int fd, uint32_t depth) {
  if (depth >= kMaxDepth) return 0;
  // closedir also closes the descriptor behind the stream, so the stream gets a duplicate and fd
  // stays open for fstatat, openat and the caller's close.
  int d2 = dup(fd);
  DIR* d = fdopendir(d2);
  if (!d) { close(d2); return 0; }
  uint64_t total = 0;
  while (struct dirent* de = readdir(d)) {
    std::string n = de->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW refuses a folder that became a symbolic link after the fstatat above.
      int c = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (c >= 0) { total += size_fd(c, depth + 1); close(c); }
    } else {
      total += allocated_size(st);
    }
  }
  closedir(d);
  return total;
}

uint64_t simple_dir_size_bounded(const std::string& dir, uint32_t depth) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  uint64_t t = size_fd(fd, depth);
  close(fd);
  return t;
}

}  // namespace scan
