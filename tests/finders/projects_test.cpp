#include "finders/projects.h"

#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixture.h"

namespace {

scan::ScanState make_state() { return scan::ScanState(std::make_shared<scan::ScanControl>(), "scan-progress"); }

std::vector<std::string> discover(const support::FakeHome& h, const std::vector<std::string>& volumes = {}) {
  auto state = make_state();
  std::vector<std::string> list;
  for (const auto& root : projects::project_scan_roots(h.home(), volumes))
    projects::collect_project_dirs(root, 0, state, list);
  return list;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(ProjectDiscovery, RootsInFixedOrderAndOnlyFolders) {
  support::FakeHome h;
  EXPECT_TRUE(projects::project_scan_roots(h.home(), {}).empty());
  h.dir("Sites");
  h.dir("Development");
  h.file("Projects");  // a file, not a folder
  std::string vol = h.dir(h.root() + "/vol");
  h.dir(h.root() + "/docs");
  h.symlink("Documents", h.root() + "/docs");
  EXPECT_EQ(projects::project_scan_roots(h.home(), {vol, h.root() + "/missing"}),
            (std::vector<std::string>{h.path("Development"), h.path("Documents"), h.path("Sites"), vol}));
}

TEST(ProjectDiscovery, FindsProjectsByMarkerInRootOrder) {
  support::FakeHome h;
  h.file("Development/d1/go.mod");
  h.file("Projects/web/package.json");
  h.file("Projects/web/packages/inner/Cargo.toml");  // inside a project: not collected
  h.file("Projects/a/b/c/deep/Cargo.toml");          // four levels below the root
  h.file("Projects/a/b/c/d/tooDeep/Cargo.toml");     // five
  h.file("Projects/ios/App.xcodeproj");              // a file ending in .xcodeproj
  h.file("Projects/mac/Tool.xcodeproj/project.pbxproj");
  h.symlink("Projects/dangling/.git", h.root() + "/nowhere");
  h.file("Projects/Library/lib/package.json");
  h.file("Projects/node_modules/mod/package.json");
  h.file("Projects/.hidden/p/package.json");
  h.file(h.root() + "/elsewhere/linked/Gemfile");
  h.symlink("Projects/linked", h.root() + "/elsewhere/linked");  // a linked sub-folder is not entered
  h.file(h.root() + "/sites-real/s1/pubspec.yaml");
  h.symlink("Sites", h.root() + "/sites-real");  // a linked root is searched
  h.file(h.root() + "/vol/v1/requirements.txt");

  auto list = discover(h, {h.root() + "/vol"});
  ASSERT_EQ(list.size(), 7u) << testing::PrintToString(list);
  EXPECT_EQ(list.front(), h.path("Development/d1"));
  EXPECT_EQ(list[list.size() - 2], h.path("Sites/s1"));
  EXPECT_EQ(list.back(), h.root() + "/vol/v1");
  for (const char* p : {"Projects/web", "Projects/a/b/c/deep", "Projects/ios", "Projects/mac"})
    EXPECT_TRUE(has(list, h.path(p))) << p;
}

TEST(ProjectDiscovery, MarkerRules) {
  support::FakeHome h;
  h.dir("p");
  EXPECT_FALSE(projects::is_project_dir(h.path("p")));
  h.symlink("p/.git", h.root() + "/missing");
  EXPECT_FALSE(projects::is_project_dir(h.path("p")));
  h.dir(h.root() + "/repo");
  h.symlink("r/.git", h.root() + "/repo");  // one that resolves
  EXPECT_TRUE(projects::is_project_dir(h.path("r")));
  h.dir("q/Thing.xcodeproj");
  EXPECT_TRUE(projects::is_project_dir(h.path("q")));
}

TEST(ProjectFreshness, SkipsDependencyFoldersAndStaysWithinTwoLevels) {
  support::FakeHome h;
  for (const char* f : {"p/node_modules/x.js", "p/target/out", "p/.cache/y", "p/venv/z", "p/vendor/v"}) {
    h.file(f);
    h.set_times(f, 5000, 5000);
  }
  uint32_t budget = projects::kFreshnessBudget;
  EXPECT_EQ(projects::newest_source_mtime(h.path("p"), 0, budget), 0u);

  h.file("p/a/b/two_below.rs");
  h.set_times("p/a/b/two_below.rs", 1000, 7000);
  h.file("p/a/b/c/three_below.rs");
  h.set_times("p/a/b/c/three_below.rs", 1000, 9000);
  budget = projects::kFreshnessBudget;
  EXPECT_EQ(projects::newest_source_mtime(h.path("p"), 0, budget), 7000u);
}

TEST(ProjectFreshness, BudgetOf500EntriesCoversTheFirstListedOnly) {
  support::FakeHome h;
  for (int i = 0; i < 600; ++i) {
    std::string f = "big/f" + std::to_string(i);
    h.file(f);
    h.set_times(f, 0, 100000 + i);
  }
  // What the listing returns first decides which 500 files are seen.
  std::vector<std::string> order;
  DIR* d = opendir(h.path("big").c_str());
  while (auto* e = readdir(d))
    if (e->d_name[0] != '.') order.push_back(e->d_name);
  closedir(d);
  uint64_t expected = 0;
  for (int i = 0; i < 500; ++i) expected = std::max<uint64_t>(expected, 100000 + std::stoi(order[i].substr(1)));
  uint32_t budget = projects::kFreshnessBudget;
  EXPECT_EQ(projects::newest_source_mtime(h.path("big"), 0, budget), expected);
  EXPECT_EQ(budget, 0u);
}

TEST(ProjectDiscovery, CancelStopsTheSearch) {
  support::FakeHome h;
  h.file("Projects/p/package.json");
  auto state = make_state();
  state.control->cancel_requested = true;
  std::vector<std::string> list;
  projects::collect_project_dirs(h.path("Projects"), 0, state, list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
