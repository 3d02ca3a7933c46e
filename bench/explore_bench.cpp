// The explorer's two answers for one folder, timed in one process: a live
// listing (index switched off, so nothing is kept), `du -sk` of the same
// folder, and the answer from the size index. Prints medians and ratios;
// exits 1 when the index answer costs 1% of the live listing or more.
//
//   explore_bench HOME FOLDER DATA_HOME
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/explorer.h"
#include "app/prescan.h"
#include "base/tool_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double time_du(const std::string& folder) {
  auto t0 = Clock::now();
  base::ToolRun run = base::run_tool("du", {"-sk", folder});
  if (!run.success()) {
    std::fprintf(stderr, "du failed\n");
    std::exit(2);
  }
  return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: explore_bench HOME FOLDER DATA_HOME\n");
    return 2;
  }
  setenv("HOME", argv[1], 1);
  setenv("XDG_DATA_HOME", argv[3], 1);
  const std::string folder = argv[2];
  app::App app;
  app.prescan = std::make_shared<prescan::PrescanState>(true, std::nullopt);

  auto explore = [&](bool want_cached) {
    auto t0 = Clock::now();
    auto r = explorer::explore_path(app, std::make_shared<scan::ScanControl>(), folder);
    double t = ms_since(t0);
    if (!r.ok() || r->from_cache != want_cached) {
      std::fprintf(stderr, "unexpected answer: %s\n", r.ok() ? "wrong source" : r.error().c_str());
      std::exit(2);
    }
    return std::make_pair(t, r->entries.size());
  };

  time_du(folder);  // warm the page cache for both sides
  **app.prescan->enabled.lock() = false;
  std::vector<double> live, du;
  size_t children = 0;
  for (int i = 0; i < 3; ++i) {
    auto [t, n] = explore(false);
    live.push_back(t);
    children = n;
    du.push_back(time_du(folder));
  }
  **app.prescan->enabled.lock() = true;
  explore(false);  // this listing is kept
  std::vector<double> indexed;
  for (int i = 0; i < 101; ++i) indexed.push_back(explore(true).first);

  const double t_live = median(live), t_du = median(du), t_index = median(indexed);
  const double ratio_index = t_index / t_live;
  std::printf("folder: %s (%zu children)\n", folder.c_str(), children);
  std::printf("live explore_path: %.2f ms; du -sk: %.2f ms; ratio live/du: %.2f\n", t_live, t_du, t_live / t_du);
  std::printf("explore_path from the index: %.4f ms; ratio index/live: %.5f (goal < 0.01): %s\n", t_index, ratio_index,
              ratio_index < 0.01 ? "met" : "NOT MET");
  return ratio_index < 0.01 ? 0 : 1;
}
