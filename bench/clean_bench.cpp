// The cost of the keep list in a clean, timed in one process: clean_files
// of N requests (nine in ten files, one in ten small folders) against a
// keep list of N entries (kept files beside the requests, kept names that
// do not exist, and one request in a hundred itself kept), and the same
// clean with an empty keep list as the reference. Best of RUNS each, on a
// fresh copy of the tree every time (building it is not timed). Prints one
// line per N and exits 1 when a clean with the keep list costs more than
// GOAL times the reference, or a clean did not do what it should. Beside
// them, the same removals with no rule at all: the floor of a clean.
//
//   clean_bench WORK RUNS GOAL N...
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/clean.h"
#include "app/prescan.h"
#include "base/remove.h"

namespace {

using Clock = std::chrono::steady_clock;

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(2);
  }
}

void make_file(const std::string& path) {
  std::ofstream f(path);
  if (!f) {
    std::perror(path.c_str());
    std::exit(2);
  }
}

struct Tree {
  std::vector<std::string> requests;
  std::vector<std::string> keep;
  size_t kept_requests = 0;
};

// The home at `home`, made afresh: 100 folders under Library/Caches, each
// holding its share of the requests and of the kept files.
Tree make_tree(const std::string& home, size_t n) {
  for (const char* d : {"", "/Library", "/Library/Caches"}) make_dir(home + d);
  Tree t;
  for (size_t i = 0; i < 100; ++i) make_dir(home + "/Library/Caches/d" + std::to_string(i));
  for (size_t i = 0; i < n; ++i) {
    const std::string folder = home + "/Library/Caches/d" + std::to_string(i % 100);
    const std::string request = folder + "/r" + std::to_string(i);
    if (i % 10 == 9) {
      make_dir(request);
      make_file(request + "/a");
      make_file(request + "/b");
    } else {
      make_file(request);
    }
    t.requests.push_back(request);
    if (i % 100 == 50) {
      t.keep.push_back(request);
      ++t.kept_requests;
    } else if (i % 2 == 0) {
      make_file(folder + "/k" + std::to_string(i));
      t.keep.push_back(folder + "/k" + std::to_string(i));
    } else {
      t.keep.push_back(home + "/Documents/gone/k" + std::to_string(i));
    }
  }
  return t;
}

// Seconds for one clean of a fresh tree; exits when the clean went wrong.
double one_clean(const std::string& home, size_t n, bool with_keep) {
  (void)base::remove_path(home);
  Tree t = make_tree(home, n);
  setenv("HOME", home.c_str(), 1);
  app::App app;
  app.prescan = std::make_shared<prescan::PrescanState>();
  const std::vector<std::string> none;
  const auto t0 = Clock::now();
  auto r = app::clean_files(app, t.requests, std::nullopt, true, with_keep ? t.keep : none);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  const size_t want_errors = with_keep ? t.kept_requests : 0;
  if (!r.ok() || r->errors.size() != want_errors) {
    std::fprintf(stderr, "clean of %zu %s: %s\n", n, with_keep ? "with the keep list" : "without",
                 r.ok() ? ("unexpected errors: " + std::to_string(r->errors.size()) +
                           (r->errors.empty() ? "" : ", first: " + r->errors[0].error))
                              .c_str()
                        : r.error().c_str());
    std::exit(2);
  }
  return s;
}

// The same removals by the simplest means that still go through the
// folder: its folder opened, the entry's own status read, the entry
// unlinked (a folder's entries first). No rule is applied: what is left is
// the file system's own cost, the floor of any clean.
void remove_at(int dir, const char* name, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) {
    (void)::unlinkat(dir, name, 0);
    return;
  }
  const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return;
  if (DIR* d = ::fdopendir(::dup(sub))) {
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const auto& n : names) {
      struct stat inner;
      if (::fstatat(sub, n.c_str(), &inner, AT_SYMLINK_NOFOLLOW) == 0) remove_at(sub, n.c_str(), inner);
    }
  }
  ::close(sub);
  (void)::unlinkat(dir, name, AT_REMOVEDIR);
}

double one_floor(const std::string& home, size_t n) {
  (void)base::remove_path(home);
  Tree t = make_tree(home, n);
  const auto t0 = Clock::now();
  for (const auto& p : t.requests) {
    const size_t slash = p.rfind('/');
    const int dir = ::open(p.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    const std::string name = p.substr(slash + 1);
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) remove_at(dir, name.c_str(), st);
    ::close(dir);
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  struct stat left;
  for (const auto& p : t.requests)
    if (::lstat(p.c_str(), &left) == 0) {
      std::fprintf(stderr, "floor of %zu: %s stays\n", n, p.c_str());
      std::exit(2);
    }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: clean_bench WORK RUNS GOAL N...\n");
    return 2;
  }
  const std::string work = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  const double goal = std::atof(argv[3]);
  setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
  make_dir(work + "/data");
  bool ok = true;
  for (int a = 4; a < argc; ++a) {
    const size_t n = static_cast<size_t>(std::atol(argv[a]));
    double ref = 1e9, keep = 1e9, floor = 1e9;
    for (int i = 0; i < runs; ++i) {
      ref = std::min(ref, one_clean(work + "/home", n, false));
      keep = std::min(keep, one_clean(work + "/home", n, true));
      floor = std::min(floor, one_floor(work + "/home", n));
    }
    const double ratio = keep / ref;
    std::printf("%6zu paths x %6zu keep entries: %8.3f s, without the keep list %8.3f s, ratio %.2f (goal <= %.2f); "
                "the removals alone %8.3f s (clean without the keep list %.2f x that)\n",
                n, n, keep, ref, ratio, goal, floor, ref / floor);
    ok = ok && ratio <= goal;
  }
  (void)base::remove_path(work + "/home");
  return ok ? 0 : 1;
}
