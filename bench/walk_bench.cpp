// One timed measurement per invocation, so the script can drop the page
// cache between them:
//   walk_bench recursive DIR THREADS   get_dir_size_recursive over DIR
//   walk_bench minimal DIR             a minimal single-threaded walker
//   walk_bench du DIR                  `du -sk DIR` as a child
//   walk_bench scan HOME HEADLESS      a whole start_scan through the driver
// Prints one line: "<name> <seconds> <bytes or keys> <peak memory in KiB>":
// du's from wait4, the driver's own (VmHWM, which leaves out the tools it
// ran) from its last line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/text.h"
#include "scan/progress.h"
#include "scan/walks.h"

namespace {

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The reference: openat, readdir, fstatat(AT_SYMLINK_NOFOLLOW) for regular
// files, the same allocated-size rule and the two always-skipped names, on
// one thread, nothing else.
uint64_t minimal(int fd) {
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return 0;
  }
  uint64_t sum = 0;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat st;
    unsigned char t = e->d_type;
    if (t == DT_UNKNOWN) {
      if (fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      t = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (t == DT_DIR) {
      if (!std::strcmp(n, "CloudStorage") || !std::strcmp(n, "Mobile Documents")) continue;
      int c = openat(dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (c >= 0) sum += minimal(c);
    } else if (t == DT_REG && fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      uint64_t b = static_cast<uint64_t>(st.st_blocks) * 512, l = static_cast<uint64_t>(st.st_size);
      sum += b < l ? b : l;
    }
  }
  closedir(d);
  return sum;
}

// Runs a child with stdin text, collects its stdout; returns wall seconds
// and fills the peak RSS (KiB) of the child.
double run_child(char* const argv[], const char* const* envp_extra, const std::string& input, std::string& out,
                 long& maxrss_kib) {
  int in[2], outp[2];
  if (pipe(in) != 0 || pipe(outp) != 0) return -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(outp[1], 1);
    close(in[1]);
    close(outp[0]);
    for (const char* const* e = envp_extra; e && *e; ++e) putenv(const_cast<char*>(*e));
    execvp(argv[0], argv);
    _exit(127);
  }
  close(in[0]);
  close(outp[1]);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(outp[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(outp[0]);
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  maxrss_kib = ru.ru_maxrss;
  return since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: walk_bench recursive DIR THREADS | minimal DIR | du DIR | scan HOME HEADLESS\n");
    return 2;
  }
  const std::string mode = argv[1], dir = argv[2];
  if (mode == "recursive") {
    scan::set_walk_threads(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0);
    auto control = std::make_shared<scan::ScanControl>();
    scan::ScanState state(control, "scan-progress");
    auto t0 = std::chrono::steady_clock::now();
    uint64_t bytes = scan::get_dir_size_recursive(dir, state, 0, false);
    double s = since(t0);
    std::printf("recursive%s %.4f %llu 0\n", argc > 3 ? argv[3] : "", s, static_cast<unsigned long long>(bytes));
  } else if (mode == "minimal") {
    auto t0 = std::chrono::steady_clock::now();
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    uint64_t bytes = fd >= 0 ? minimal(fd) : 0;
    double s = since(t0);
    std::printf("minimal %.4f %llu 0\n", s, static_cast<unsigned long long>(bytes));
  } else if (mode == "du") {
    char* args[] = {const_cast<char*>("du"), const_cast<char*>("-sk"), const_cast<char*>(dir.c_str()), nullptr};
    std::string out;
    long rss = 0;
    double s = run_child(args, nullptr, "", out, rss);
    std::printf("du %.4f %lld %ld\n", s, std::atoll(out.c_str()) * 1024LL, rss);
  } else if (mode == "scan" && argc > 3) {
    char* args[] = {argv[3], nullptr};
    std::string home = "HOME=" + dir;
    const char* env[] = {home.c_str(), "TOLVA_HEADLESS_PEAK_MEMORY=1", nullptr};
    std::string out;
    long rss = 0;
    double s = run_child(args, env,
                         "{\"id\":1,\"cmd\":\"start_scan\",\"args\":{\"skipNodeModules\":false,"
                         "\"scanSnapshots\":false,\"keepPaths\":[]}}\n",
                         out, rss);
    size_t keys = 0;
    for (const auto& line : base::split_lines(out)) {
      base::Json j = base::parse_json(line);
      if (j.is_object() && j.contains("id") && j.contains("ok") && j["ok"].is_object()) keys = j["ok"].size();
      if (j.is_object() && j.contains("peakMemoryKiB") && j["peakMemoryKiB"].is_number_unsigned())
        rss = static_cast<long>(j["peakMemoryKiB"].get<uint64_t>());
    }
    std::printf("scan %.4f %zu %ld\n", s, keys, rss);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  return 0;
}
