// The floor of a scan: lists every folder named in LIST (absolute paths,
// each ended by a NUL byte) once, on as many threads as this process may use
// CPUs, and reads the status of each regular file in them, as the scan's
// walks do, doing nothing else. Prints one line: "<folders> <entries>
// <bytes>", the bytes being the allocated sizes summed, so no work can be
// left out.
//
//   scan_floor LIST
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tally {
  uint64_t folders = 0, entries = 0, bytes = 0;
};

void list_one(const std::string& path, Tally& t) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  ++t.folders;
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    ++t.entries;
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    struct stat st;
    if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const uint64_t blocks = static_cast<uint64_t>(st.st_blocks) * 512, length = static_cast<uint64_t>(st.st_size);
    t.bytes += blocks < length ? blocks : length;
  }
  ::closedir(d);
}

unsigned usable_cpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: scan_floor LIST\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scan_floor: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> folders;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) folders.emplace_back(text, at, end - at);
  }

  // Each thread takes the next folder not yet taken, so a large folder does
  // not hold up the rest.
  const unsigned n = usable_cpus();
  std::atomic<size_t> next{0};
  std::vector<Tally> tallies(n);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      for (size_t k; (k = next.fetch_add(1)) < folders.size();) list_one(folders[k], tallies[i]);
    });
  Tally all;
  for (unsigned i = 0; i < n; ++i) {
    threads[i].join();
    all.folders += tallies[i].folders;
    all.entries += tallies[i].entries;
    all.bytes += tallies[i].bytes;
  }
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(all.folders),
              static_cast<unsigned long long>(all.entries), static_cast<unsigned long long>(all.bytes));
  return 0;
}
