// The move to the Trash against `gio trash`: N files in 100 folders of a
// fresh home each time, moved by scan::move_to_trash as a clean moves them
// (each folder opened once, each file's status read, one Trash session for
// the whole move), and the same files of another fresh home by one
// `gio trash FILE...` (its start-up timed apart, with one file, and left out
// of the second ratio). Rounds are interleaved, the order turning each
// round; each ratio is taken within its round and the median printed, with
// the load average. Both Trashes are counted afterwards: every file must be
// in files/ with its record in info/. Exits 1 when a move went wrong, or
// when the move takes more than GOAL times gio's own.
//
//   trash_bench WORK ROUNDS GOAL N
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "scan/trash_move.h"

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

// A fresh home at `home` with n small files in 100 folders; their paths.
std::vector<std::string> make_home(const std::string& home, size_t n) {
  make_dir(home);
  make_dir(home + "/files");
  std::vector<std::string> paths;
  for (size_t i = 0; i < 100; ++i) make_dir(home + "/files/d" + std::to_string(i));
  for (size_t i = 0; i < n; ++i) {
    std::string p = home + "/files/d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".txt";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1) {
      std::perror(p.c_str());
      std::exit(2);
    }
    ::close(fd);
    paths.push_back(std::move(p));
  }
  return paths;
}

size_t count_entries(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<base::DirEntry> listed;
  (void)base::read_entries(fd, listed);
  ::close(fd);
  return listed.size();
}

// Every file in the home's Trash with its record, and none left behind.
bool all_trashed(const std::string& home, size_t n) {
  const std::string trash = home + "/.local/share/Trash";
  size_t left = 0;
  for (size_t i = 0; i < 100; ++i) left += count_entries(home + "/files/d" + std::to_string(i));
  return left == 0 && count_entries(trash + "/files") == n && count_entries(trash + "/info") == n;
}

double ours(const std::string& home, const std::vector<std::string>& paths) {
  ::setenv("HOME", home.c_str(), 1);
  const auto start = Clock::now();
  auto session = scan::start_trash_session();
  int folder = -1;
  std::string folder_path;
  for (const auto& p : paths) {
    const size_t slash = p.rfind('/');
    if (p.compare(0, slash, folder_path) != 0 || folder_path.size() != slash) {
      if (folder >= 0) ::close(folder);
      folder_path = p.substr(0, slash);
      folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const std::string name = p.substr(slash + 1);
    struct stat st;
    if (folder < 0 || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (auto s = scan::move_to_trash(folder, name, st, p, {}, session.get()); !s) {
      std::fprintf(stderr, "%s: %s\n", p.c_str(), s.error().c_str());
      std::exit(1);
    }
  }
  if (folder >= 0) ::close(folder);
  session.reset();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double gio(const std::string& home, const std::vector<std::string>& paths) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("HOME=", 0) != 0 && std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0)
      env_text.push_back(*e);
  env_text.push_back("HOME=" + home);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> words{"gio", "trash"};
  words.insert(words.end(), paths.begin(), paths.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  int status = 0;
  if (posix_spawnp(&pid, "gio", nullptr, nullptr, argv.data(), env.data()) != 0 || waitpid(pid, &status, 0) < 0 ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "gio trash failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double load() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: trash_bench WORK ROUNDS GOAL N\n", stderr);
    return 2;
  }
  const std::string work = argv[1];
  const int rounds = std::atoi(argv[2]);
  const double goal = std::atof(argv[3]);
  const size_t n = std::strtoul(argv[4], nullptr, 10);
  std::vector<double> t_ours, t_gio, t_start, whole, own;
  const double load0 = load();
  bool right = true;
  for (int r = 0; r <= rounds; ++r) {  // round 0 warms up and is not counted
    const std::string base = work + "/r" + std::to_string(r);
    make_dir(base);
    const auto a = make_home(base + "-ours", n), b = make_home(base + "-gio", n), c = make_home(base + "-start", 1);
    double mine, theirs, start;
    if (r % 2) {
      theirs = gio(base + "-gio", b);
      mine = ours(base + "-ours", a);
    } else {
      mine = ours(base + "-ours", a);
      theirs = gio(base + "-gio", b);
    }
    start = gio(base + "-start", c);
    right = right && all_trashed(base + "-ours", n) && all_trashed(base + "-gio", n);
    std::string rm = "rm -rf '" + base + "-ours' '" + base + "-gio' '" + base + "-start' '" + base + "'";
    if (std::system(rm.c_str()) != 0) return 2;
    if (r == 0) continue;
    t_ours.push_back(mine);
    t_gio.push_back(theirs);
    t_start.push_back(start);
    whole.push_back(mine / theirs);
    own.push_back(mine / std::max(1e-6, theirs - start));
  }
  const double ratio = median(own);
  std::printf("%zu files, median of %d interleaved rounds, load average %.1f -> %.1f\n", n, rounds, load0, load());
  std::printf("  move to the Trash %.3f s, gio trash %.3f s (of which its start-up, one file, %.3f s)\n",
              median(t_ours), median(t_gio), median(t_start));
  std::printf("  move / gio trash %.2f, move / gio trash less its start-up %.2f (goal <= %.2f: %s)%s\n",
              median(whole), ratio, goal, ratio <= goal ? "met" : "NOT met",
              right ? "" : "; a Trash did not hold every file with its record");
  return right && ratio <= goal ? 0 : 1;
}
