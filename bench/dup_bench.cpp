// Runs the duplicate search over a home folder's Downloads, Desktop and
// Documents, as the scan does, and prints its wall time in seconds on the
// first line, then one duplicate group a line (tab-separated paths, sorted).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "finders/duplicates.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dup_bench HOME\n");
    return 2;
  }
  std::string home = argv[1];
  std::vector<std::pair<std::string, std::string>> extra;
  for (const char* n : {"Downloads", "Desktop", "Documents"}) extra.emplace_back(n, base::join(home, n));
  std::atomic<bool> cancel{false};
  auto t0 = std::chrono::steady_clock::now();
  auto sets = duplicates::find_duplicates(duplicates::Roots::for_home(home, extra), cancel, nullptr);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f\n", secs);
  for (const auto& s : sets) {
    std::vector<std::string> paths;
    for (const auto& c : s.copies) paths.push_back(c.path);
    std::sort(paths.begin(), paths.end());
    std::string line;
    for (const auto& p : paths) line += (line.empty() ? "" : "\t") + p;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
