// The floor of a scan: lists every folder named in LIST (absolute paths,
// each ended by a NUL byte) once, on as many threads as this process may use
// CPUs, and reads the status of each regular file in them, as the scan's
// walks do, doing nothing else. Prints one line: "<folders> <entries>
// <bytes> <seconds>", the bytes being the allocated sizes summed, so no work
// can be left out, and the seconds its own work took from the start of main
// (the process's start-up left out, as the scan's own time leaves out the
// driver's).
//
// With TOOLS, it also runs the outside programs the scan ran (each command
// its arguments ended by NUL bytes, the program's path first, and one more
// NUL after its last argument), all started at once before the listing and
// waited for after it: a scan that asks them cannot end before they do.
//
//   scan_floor LIST [TOOLS]
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" char** environ;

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

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    out.emplace_back(text, at, end - at);
  }
  return out;
}

bool read_file(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Starts each command with its output thrown away; the children started.
std::vector<pid_t> start_tools(const std::string& text) {
  std::vector<pid_t> started;
  std::vector<std::string> words = split_nul(text);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  for (size_t i = 0; i < words.size();) {
    std::vector<char*> argv;
    for (; i < words.size() && !words[i].empty(); ++i) argv.push_back(words[i].data());
    ++i;  // the empty word that ends the command
    if (argv.empty()) continue;
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) started.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&fa);
  return started;
}

unsigned usable_cpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  if (argc != 2 && argc != 3) {
    std::fputs("usage: scan_floor LIST [TOOLS]\n", stderr);
    return 2;
  }
  std::string text, tools;
  for (int i = 1; i < argc; ++i)
    if (!read_file(argv[i], i == 1 ? text : tools)) {
      std::fprintf(stderr, "scan_floor: cannot read %s\n", argv[i]);
      return 2;
    }
  std::vector<std::string> folders;
  for (auto& f : split_nul(text))
    if (!f.empty()) folders.push_back(std::move(f));
  const std::vector<pid_t> children = start_tools(tools);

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
  for (pid_t c : children) waitpid(c, nullptr, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%llu %llu %llu %.6f\n", static_cast<unsigned long long>(all.folders),
              static_cast<unsigned long long>(all.entries), static_cast<unsigned long long>(all.bytes), took.count());
  return 0;
}
