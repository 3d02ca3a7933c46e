#include "scan/walks.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <future>
#include <random>
#include <set>
#include <stdexcept>

#include "base/json.h"
#include "base/tool_runner.h"
#include "platform/headless/headless.h"
#include "scan/explanations.h"
#include "support/stepping_clock.h"
#include "support/fixture.h"

namespace {


std::string chain(const std::string& root, int levels) {
  std::string p = root;
  for (int i = 1; i <= levels; ++i) p += "/l" + std::to_string(i);
  return p;
}

// The entry names of a folder in the order the system lists them.
std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

class Walks : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    scan::set_walk_threads(GetParam());
    recorder = platform::headless::install();
  }
  void TearDown() override {
    scan::set_walk_threads(0);
    base::reset_clock();
  }
  scan::ScanState new_state() { return scan::ScanState(control, "scan-progress"); }

  support::FakeHome tmp{false};
  std::shared_ptr<scan::ScanControl> control = std::make_shared<scan::ScanControl>();
  std::shared_ptr<platform::headless::Recorder> recorder;
};

INSTANTIATE_TEST_SUITE_P(Threads, Walks, ::testing::Values(1u, 8u),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });

// Rows measured side by side: each exactly once on any number of threads
// (more threads than rows, none but the caller's), and what the lowest row
// threw is thrown once all have run.
TEST(WalksSideBySide, EachRowOnceAndTheFirstErrorAfterAll) {
  for (unsigned threads : {0u, 1u, 3u, 64u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(40);
    scan::each_side_by_side(runs.size(), threads, [&](size_t i) { ++runs[i]; });
    for (auto& r : runs) EXPECT_EQ(r.load(), 1);

    std::vector<std::atomic<int>> ran(10);
    try {
      scan::each_side_by_side(ran.size(), threads, [&](size_t i) {
        ++ran[i];
        if (i == 7 || i == 4) throw std::runtime_error("row " + std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "row 4");
    }
    for (auto& r : ran) EXPECT_EQ(r.load(), 1);
  }
  scan::each_side_by_side(0, 4, [](size_t) { ADD_FAILURE() << "no rows, no call"; });
}

TEST(AllocatedSize, SmallerOfBlocksAndLengthWithoutOverflow) {
  struct Case {
    int64_t blocks, length;
    uint64_t want;
  } cases[] = {
      {8, 100, 100},                               // small file on a large-block volume
      {8, 1LL << 30, 4096},                        // sparse file
      {int64_t{1} << 56, 5000, 5000},              // the product must saturate, not wrap to 0
      {int64_t{1} << 40, INT64_MAX, uint64_t{1} << 49},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    struct stat st {};
    st.st_blocks = c.blocks;
    st.st_size = c.length;
    EXPECT_EQ(scan::allocated_size(st), c.want) << c.blocks << " " << c.length;
  }
}

TEST_P(Walks, CountsAllocatedBytesOfTinyAndSparseFiles) {
  tmp.file_of_size("tiny", 100);
  tmp.sparse_file("sparse", 1ULL << 30, 4096);
  ASSERT_EQ(support::allocated_size(tmp.path("sparse")), 4096u) << "this volume does not keep sparse files sparse";
  auto state = new_state();
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 100u + 4096u);
  EXPECT_EQ(scan::simple_dir_size_bounded(tmp.home(), 0), 100u + 4096u);
}

TEST_P(Walks, ReadsSixteenLevelsAndNoDeeper) {
  tmp.file_of_size(chain(tmp.path("in"), 15) + "/f", 1000);   // 16 folder levels below the start
  tmp.file_of_size(chain(tmp.path("out"), 16) + "/f", 3000);  // 17
  auto state = new_state();
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 1000u);
  EXPECT_EQ(scan::simple_dir_size_bounded(tmp.home(), 0), 1000u);
  // A later starting depth leaves fewer levels; past the limit nothing is read.
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 1, false), 0u);
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.path("in/l1"), state, 1, false), 1000u);
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 17, false), 0u);
  EXPECT_EQ(scan::simple_dir_size_bounded(tmp.home(), 17), 0u);

  // For a listing the limit counts from each child folder.
  support::FakeHome top{false};
  tmp.file_of_size(chain(top.path("child"), 16) + "/f", 1000);
  tmp.file_of_size(chain(top.path("deep"), 17) + "/f", 3000);
  auto listed = scan::get_directory_size_and_items(top.home(), state, false);
  ASSERT_EQ(listed.items.size(), 1u);
  EXPECT_EQ(listed.items[0].name, "child");
  EXPECT_EQ(listed.total, 1000u);
}

TEST_P(Walks, NeverFollowsOrCountsLinks) {
  support::FakeHome outside{false};
  outside.file_of_size("big", 3000);
  tmp.file_of_size("real", 500);
  tmp.symlink("to-file", tmp.path("real"));
  tmp.symlink("to-folder", outside.home());
  tmp.symlink("loop", ".");
  tmp.symlink("b-a", tmp.path("a-b"));
  tmp.symlink("a-b", tmp.path("b-a"));
  tmp.symlink("dangling", tmp.path("missing"));
  tmp.symlink("only-links/l", outside.path("big"));
  auto state = new_state();
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 500u);
  EXPECT_EQ(scan::simple_dir_size_bounded(tmp.home(), 0), 500u);
  auto listed = scan::get_directory_size_and_items(tmp.home(), state, false);
  ASSERT_EQ(listed.items.size(), 1u);  // neither the links nor the folder of links
  EXPECT_EQ(listed.items[0].name, "real");
  EXPECT_EQ(listed.total, 500u);
}

TEST_P(Walks, SkipsFolderNamesByFlag) {
  tmp.file_of_size("node_modules/f", 100);
  tmp.file_of_size("x/node_modules/f", 200);
  tmp.file_of_size("x/y/.git/f", 300);
  tmp.file_of_size("CloudStorage/f", 400);
  tmp.file_of_size("w/Mobile Documents/f", 500);
  tmp.file_of_size("plain", 600);
  tmp.file_of_size("z/node_modules", 700);  // a file of that name is counted
  tmp.file_of_size("cloudstorage/f", 800);  // case counts
  auto state = new_state();
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, true), 600u + 700 + 800);
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 100u + 200 + 300 + 600 + 700 + 800);
  EXPECT_EQ(scan::simple_dir_size_bounded(tmp.home(), 0), 100u + 200 + 300 + 400 + 500 + 600 + 700 + 800);

  auto names = [](const scan::SizeAndItems& s) {
    std::set<std::string> n;
    for (const auto& i : s.items) n.insert(i.name);
    return n;
  };
  auto skipping = scan::get_directory_size_and_items(tmp.home(), state, true);
  EXPECT_EQ(names(skipping), (std::set<std::string>{"plain", "z", "cloudstorage"}));
  EXPECT_EQ(skipping.total, 600u + 700 + 800);
  auto counting = scan::get_directory_size_and_items(tmp.home(), state, false);
  EXPECT_EQ(names(counting), (std::set<std::string>{"node_modules", "x", "plain", "z", "cloudstorage"}));
}

TEST_P(Walks, ListsEmptyFilesButNotEmptyFoldersLargestFirstAndStable) {
  tmp.file_of_size("empty1", 0);
  tmp.file_of_size("empty2", 0);
  tmp.dir("empty-folder/inner");
  tmp.file_of_size("zero-files/a", 0);
  tmp.file_of_size("a300", 300);
  tmp.file_of_size("b300", 300);
  tmp.file_of_size("dir200/f", 200);
  tmp.file_of_size("c100", 100);
  auto state = new_state();
  auto listed = scan::get_directory_size_and_items(tmp.home(), state, false);

  std::vector<std::pair<std::string, uint64_t>> want;
  for (const auto& n : listing_order(tmp.home())) {
    if (n == "empty-folder" || n == "zero-files") continue;
    uint64_t size = n == "a300" || n == "b300" ? 300 : n == "dir200" ? 200 : n == "c100" ? 100 : 0;
    want.emplace_back(n, size);
  }
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::vector<std::pair<std::string, uint64_t>> got;
  for (const auto& i : listed.items) {
    got.emplace_back(i.name, i.size);
    EXPECT_EQ(i.path, tmp.path(i.name));
    EXPECT_EQ(i.type, i.name == "dir200" ? "directory" : "file");
    EXPECT_TRUE(i.confidence.empty());
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(listed.total, 900u);

  support::FakeHome only_empty{false};
  only_empty.file_of_size("a", 0);
  only_empty.file_of_size("b", 0);
  auto zero = scan::get_directory_size_and_items(only_empty.home(), state, false);
  EXPECT_EQ(zero.items.size(), 2u);
  EXPECT_EQ(zero.total, 0u);
}

TEST_P(Walks, CancelBeforeTheCallGivesNothing) {
  tmp.file_of_size("d/f", 100);
  tmp.file_of_size("g", 100);
  control->cancel_requested = true;
  auto state = new_state();
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 0u);
  auto listed = scan::get_directory_size_and_items(tmp.home(), state, false);
  EXPECT_EQ(listed.total, 0u);
  EXPECT_TRUE(listed.items.empty());
  EXPECT_FALSE(scan::sub_item_for_path(tmp.path("d"), state, false));
  EXPECT_EQ(scan::simple_dir_size_bounded(tmp.home(), 0), 200u);  // knows no cancel
}

TEST_P(Walks, CancelDuringAWalkStopsOpeningFolders) {
  // Helper threads hand their bytes over in batches, so the first event (and
  // with it the cancel) comes later with several threads: give them more to
  // walk than they can finish before it.
  const int folders = GetParam() == 1 ? 200 : 2000;
  uint64_t full = 0;
  for (int d = 0; d < folders; ++d)
    for (int f = 0; f < 5; ++f) {
      tmp.file_of_size("d" + std::to_string(d) + "/s/f" + std::to_string(f), 100);
      full += 100;
    }
  testsupport::install_stepping_clock();
  recorder->on_event = [this](const platform::headless::Event&) { control->cancel_requested = true; };
  auto state = new_state();
  const uint64_t partial = scan::get_dir_size_recursive(tmp.home(), state, 0, false);
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, GetParam() == 1 ? full / 2 : full);
  EXPECT_EQ(state.total, partial);
  if (GetParam() == 1) {
    // The folder being read is finished; no other folder is opened.
    EXPECT_EQ(partial, 500u) << "one folder of five files";
  }
}

TEST_P(Walks, LeavesInUseEntriesOutOfListings) {
  const std::string busy = tmp.path("x.gemini-antigravity-ide.log");
  tmp.file_of_size(busy, 300);
  tmp.file_of_size("old.gemini-antigravity-ide/f", 200);
  struct timeval old[2] = {{0, 0}, {0, 0}};
  old[0].tv_sec = old[1].tv_sec = time(nullptr) - 7300;
  ASSERT_EQ(utimes((tmp.path("old.gemini-antigravity-ide")).c_str(), old), 0);
  tmp.file_of_size("new.gemini-antigravity-ide/f", 400);
  tmp.file_of_size("plain", 100);
  auto state = new_state();
  auto listed = scan::get_directory_size_and_items(tmp.home(), state, false);
  std::set<std::string> names;
  for (const auto& i : listed.items) names.insert(i.name);
  EXPECT_EQ(names, (std::set<std::string>{"old.gemini-antigravity-ide", "plain"}));
  EXPECT_EQ(listed.total, 300u);
  EXPECT_EQ(scan::size_path(busy, state, false), 0u);
  EXPECT_FALSE(scan::sub_item_for_path(busy, state, false));
  // The recursive walk itself has no in-use rule.
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 1000u);
}

TEST_P(Walks, SubItemForOnePath) {
  tmp.file_of_size("file", 100);
  tmp.file_of_size("folder/a", 100);
  tmp.file_of_size("folder/b/c", 50);
  tmp.dir("empty");
  tmp.symlink("link-to-folder", tmp.path("folder"));
  auto state = new_state();

  EXPECT_FALSE(scan::sub_item_for_path(tmp.path("missing"), state, false));
  EXPECT_FALSE(scan::sub_item_for_path(tmp.path("empty"), state, false));

  auto f = scan::sub_item_for_path(tmp.path("file"), state, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "file");
  EXPECT_EQ(f->path, tmp.path("file"));
  EXPECT_EQ(f->size, 100u);
  EXPECT_EQ(f->type, "file");

  auto d = scan::sub_item_for_path(tmp.path("folder/"), state, false);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "folder");
  EXPECT_EQ(d->size, 150u);
  EXPECT_EQ(d->type, "directory");

  // A link given as the path itself is followed.
  auto l = scan::sub_item_for_path(tmp.path("link-to-folder"), state, false);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->name, "link-to-folder");
  EXPECT_EQ(l->size, 150u);
  EXPECT_EQ(l->type, "directory");

}

TEST_P(Walks, GoesOnPastBadEntries) {
  // Names that are not UTF-8, deep nesting and link loops.
  tmp.file_of_size("bad\xff\xfe.bin", 100);
  tmp.file_of_size("dir\xc3/f", 200);
  tmp.file_of_size(chain(tmp.path("deep"), 40) + "/f", 999);
  tmp.symlink(chain(tmp.path("deep"), 20) + "/up", "..");
  auto state = new_state();
  EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), state, 0, false), 300u);
  auto listed = scan::get_directory_size_and_items(tmp.home(), state, false);
  ASSERT_EQ(listed.items.size(), 2u);
  EXPECT_EQ(listed.items[0].name, "dir\xc3");
  EXPECT_EQ(listed.items[1].name, "bad\xff\xfe.bin");
  const std::string json = base::dump_json(scan::to_json(listed.items[1]));
  EXPECT_NE(json.find("bad\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos) << json;
}

TEST_P(Walks, AFileVanishingMidWalkIsPassedOver) {
  // Helpers report in batches, after their files were read; one thread
  // reports each file as it reads it, which lets the hook act mid-folder.
  if (GetParam() != 1) GTEST_SKIP() << "needs per-file progress";
  for (int i = 0; i < 20; ++i) tmp.file_of_size("f" + std::to_string(i), 100);
  testsupport::install_stepping_clock();
  // At the first file reported, every other file of the folder goes away.
  bool removed = false;
  std::string first;
  recorder->on_event = [&](const platform::headless::Event& e) {
    if (removed) return;
    removed = true;
    first = base::parse_json(e.payload)["path"].get<std::string>();
    for (int i = 0; i < 20; ++i)
      if (tmp.path("f" + std::to_string(i)) != first) unlink((tmp.path("f" + std::to_string(i))).c_str());
  };
  auto state = new_state();
  const uint64_t n = scan::get_dir_size_recursive(tmp.home(), state, 0, false);
  EXPECT_TRUE(removed);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(state.total, n);
}

// Root reads every folder, so the walk runs in a child process as another
// user: this test binary again, running only WalkChild.AsAnotherUser.
TEST(WalkChild, AsAnotherUser) {
  const char* dir = std::getenv("TOLVA_WALK_CHILD_DIR");
  if (!dir) GTEST_SKIP() << "only run by GoesOnPastAnUnreadableFolder";
  auto control = std::make_shared<scan::ScanControl>();
  scan::ScanState state(control, "scan-progress");
  const uint64_t total = scan::get_dir_size_recursive(dir, state, 0, false);
  auto listed = scan::get_directory_size_and_items(dir, state, false);
  std::printf("RESULT %llu %llu %zu\n", (unsigned long long)total, (unsigned long long)listed.total,
              listed.items.size());
}

TEST_P(Walks, GoesOnPastAnUnreadableFolder) {
  tmp.file_of_size("open/f", 100);
  tmp.file_of_size("shut/f", 200);
  tmp.file_of_size("shut/inner/g", 300);
  tmp.file_of_size("later/h", 400);
  chmod((tmp.path("shut")).c_str(), 0);
  chmod(tmp.root().c_str(), 0755);  // the other user must reach the tree
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  base::ToolOptions opts;
  opts.env = {"TOLVA_WALK_CHILD_DIR=" + tmp.home()};
  auto run = base::run_tool("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", self,
                                        "--gtest_filter=WalkChild.AsAnotherUser"},
                            opts);
  ASSERT_TRUE(run.success()) << run.start_error << run.out << run.err;
  const auto at = run.out.find("RESULT ");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(at, run.out.find('\n', at) - at), "RESULT 500 500 2");  // "shut" measures 0
}

TEST_P(Walks, ReportsEveryByteAndOnlyGrows) {
  tmp.file_of_size("a", 100);
  tmp.file_of_size("d/b", 200);
  tmp.file_of_size("d/e/c", 300);
  tmp.file_of_size("empty", 0);
  tmp.symlink("link", tmp.path("a"));
  testsupport::install_stepping_clock();
  auto state = new_state();
  const uint64_t n = scan::get_dir_size_recursive(tmp.home(), state, 0, false);
  EXPECT_EQ(n, 600u);
  EXPECT_EQ(state.total, 600u);
  auto events = recorder->events_named("scan-progress");
  ASSERT_FALSE(events.empty());
  uint64_t last = 0;
  std::set<std::string> paths;
  for (const auto& e : events) {
    auto j = base::parse_json(e.payload);
    EXPECT_GE(j["bytesScanned"].get<uint64_t>(), last);
    last = j["bytesScanned"].get<uint64_t>();
    paths.insert(j["path"].get<std::string>());
  }
  EXPECT_LE(last, 600u);
  if (GetParam() == 1) {
    // One event per regular file, each with its own path.
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(paths, (std::set<std::string>{tmp.path("a"), tmp.path("d/b"), tmp.path("d/e/c"), tmp.path("empty")}));
    EXPECT_EQ(last, 600u);

    // The listing also reports every visited entry with 0 bytes.
    recorder->clear();
    auto listed_state = new_state();
    auto listed = scan::get_directory_size_and_items(tmp.home(), listed_state, false);
    EXPECT_EQ(listed.total, 600u);
    EXPECT_EQ(listed_state.total, 600u);
    // 4 entries + 2 files of the top folder + 2 files below "d".
    EXPECT_EQ(recorder->events_named("scan-progress").size(), 8u);
  }
}

TEST(WalksThreads, ManyThreadsGiveTheSameResultsAsOne) {
  auto recorder = platform::headless::install();
  support::FakeHome tmp{false};
  std::mt19937 rng(7);
  std::vector<std::string> dirs{tmp.home()};
  const char* special[] = {"node_modules", ".git", "CloudStorage", "cache"};
  for (int i = 0; i < 400; ++i) {
    std::string parent = dirs[rng() % dirs.size()];
    std::string name = (rng() % 10 == 0) ? special[rng() % 4] : "d" + std::to_string(i);
    dirs.push_back(parent + "/" + name);
    tmp.dir(dirs.back());
  }
  for (int i = 0; i < 3000; ++i) tmp.file_of_size(dirs[rng() % dirs.size()] + "/f" + std::to_string(i), rng() % 9000);
  for (int i = 0; i < 50; ++i) tmp.symlink(dirs[rng() % dirs.size()] + "/ln" + std::to_string(i), dirs[rng() % dirs.size()]);

  auto control = std::make_shared<scan::ScanControl>();
  auto run = [&](unsigned threads, bool skip) {
    scan::set_walk_threads(threads);
    scan::ScanState a(control, "scan-progress");
    uint64_t total = scan::get_dir_size_recursive(tmp.home(), a, 0, skip);
    scan::ScanState b(control, "scan-progress");
    auto listed = scan::get_directory_size_and_items(tmp.home(), b, skip);
    std::string items = base::dump_json(scan::to_json(scan::CategoryItem{"x", "p", 0, listed.items, {}, {}}));
    return std::make_tuple(total, a.total, listed.total, b.total, items, scan::simple_dir_size_bounded(tmp.home(), 0));
  };
  for (bool skip : {false, true}) {
    auto one = run(1, skip);
    for (unsigned threads : {2u, 8u}) EXPECT_EQ(run(threads, skip), one) << threads << " threads, skip " << skip;
  }
  scan::set_walk_threads(0);
}

// A later walk adds a folder an earlier walk of the scan measured only when
// walking it would count the very same. To see which way it went, a file is
// added inside the folder after the first walk: a walk that reused the size
// does not count it, one that walked again does.
TEST_P(Walks, AFolderMeasuredEarlierIsReusedOnlyWhenTheCountWouldBeTheSame) {
  struct Case {
    const char* what;
    int levels;          // folder levels below the measured folder (top/cache/x)
    bool first_skip;     // skip flag of the listing of top/cache
    bool later_skip;     // skip flag of the later walk of top
    bool node_modules;   // x holds a node_modules folder
    bool reused;
  } cases[] = {
      {"shallow tree, same flags", 3, false, false, false, true},
      // From top, x lies 2 levels down, so 14 levels below x still count.
      {"deepest level still inside the limit", 14, false, false, false, true},
      {"deepest level past the limit from where the later walk meets it", 15, false, false, false, false},
      {"cut already in the first walk", 17, false, false, false, false},
      {"node_modules skipped first, counted later", 2, true, false, true, false},
      {"node_modules counted first, skipped later", 2, false, true, true, false},
      {"node_modules under the same flag", 2, true, true, true, true},
      {"no node_modules: the flag does not matter", 2, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::FakeHome t{false};
    const std::string x = t.path("top/cache/x");
    t.file_of_size(chain(x, c.levels) + "/f", 16384);
    t.file_of_size(x + "/own", 8192);
    if (c.node_modules) t.file_of_size(x + "/node_modules/pkg/lib.js", 4096);
    // The count a walk of the tree as it was makes.
    auto fresh = new_state();
    const uint64_t truth = scan::get_dir_size_recursive(t.path("top"), fresh, 0, c.later_skip);

    auto state = new_state();
    state.sizes = std::make_shared<scan::SizeMemo>();
    (void)scan::get_directory_size_and_items(t.path("top/cache"), state, c.first_skip);
    t.file_of_size(x + "/added-later", 4096);
    const uint64_t later = scan::get_dir_size_recursive(t.path("top"), state, 0, c.later_skip);
    EXPECT_EQ(later, c.reused ? truth : truth + 4096);
  }
}

TEST_P(Walks, AFolderReplacedSinceItWasMeasuredIsWalkedAgain) {
  support::FakeHome t{false};
  t.file_of_size("top/cache/x/blob", 8192);
  auto state = new_state();
  state.sizes = std::make_shared<scan::SizeMemo>();
  (void)scan::get_dir_size_recursive(t.path("top/cache/x"), state, 0, false);
  // Another folder under the same name: its own bytes count.
  ASSERT_EQ(rename(t.path("top/cache/x").c_str(), t.path("top/old-x").c_str()), 0);
  t.file_of_size("top/cache/x/other", 4096);
  EXPECT_EQ(scan::get_dir_size_recursive(t.path("top/cache"), state, 0, false), 4096u);
  // A walk that ran after a cancel keeps nothing for later walks.
  auto cancelled = new_state();
  cancelled.sizes = std::make_shared<scan::SizeMemo>();
  control->cancel_requested = true;
  (void)scan::get_directory_size_and_items(t.path("top/cache"), cancelled, false);
  control->cancel_requested = false;
  EXPECT_FALSE(cancelled.sizes->find(t.path("top/cache/x")));
}

// Folders measured ahead: each measure is what get_directory_size_and_items
// gives, whether a walk thread or the caller took it, whoever waits first,
// and a folder given twice is measured twice.
TEST_P(Walks, FoldersMeasuredAheadAreMeasuredAsAlone) {
  std::mt19937 rng(11);
  std::vector<std::string> dirs;
  for (int d = 0; d < 4; ++d) {
    const std::string top = tmp.path("top" + std::to_string(d));
    for (int i = 0; i < 40; ++i)
      tmp.file_of_size(top + "/a" + std::to_string(rng() % 5) + "/b" + std::to_string(rng() % 3) + "/f" +
                           std::to_string(i),
                       rng() % 9000);
    tmp.file_of_size(top + "/node_modules/pkg/lib.js", 4096);
    tmp.file_of_size(chain(top + "/deep", 17) + "/past-the-limit", 4096);
    dirs.push_back(top);
  }
  dirs.push_back(tmp.path("missing"));
  dirs.push_back(dirs.front());
  auto text = [](const scan::SizeAndItems& m) {
    return std::to_string(m.total) + base::dump_json(scan::to_json(scan::CategoryItem{"x", "p", 0, m.items, {}, {}}));
  };
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip);
    std::vector<std::string> alone;
    uint64_t bytes = 0;
    for (const auto& d : dirs) {
      auto state = new_state();
      alone.push_back(text(scan::get_directory_size_and_items(d, state, skip)));
      bytes += state.total;
    }
    auto state = new_state();
    {
      scan::FoldersAhead ahead(dirs, state, skip);
      // Waited for from two threads at once, then taken from the last.
      auto other = std::async(std::launch::async, [&] { ahead.wait({2, 0}); });
      ahead.wait({2});
      other.get();
      for (size_t i = dirs.size(); i-- > 0;) EXPECT_EQ(text(ahead.take(i)), alone[i]) << dirs[i];
    }
    EXPECT_EQ(state.total, bytes);
  }
}

// Left untaken, the folders are withdrawn: nothing touches the state after
// the folders are gone.
TEST_P(Walks, FoldersAheadNeverTakenEndWithTheirOwner) {
  std::vector<std::string> dirs;
  for (int d = 0; d < 16; ++d) {
    dirs.push_back(tmp.path("t" + std::to_string(d)));
    for (int i = 0; i < 6; ++i)
      tmp.file_of_size(dirs.back() + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i), 100);
  }
  for (int round = 0; round < 5; ++round) {
    auto state = std::make_unique<scan::ScanState>(control, "scan-progress");
    {
      scan::FoldersAhead ahead(dirs, *state, false);
      ahead.wait({static_cast<size_t>(round)});
    }
    const uint64_t total = state->total;
    state.reset();
    EXPECT_GT(total, 0u);
  }
}

// Folders handed to another thread report under their real parent, so
// every progress path names something on disk (a handed folder once named
// its previous sibling as its parent).
TEST(WalksThreads, ProgressPathsNameRealEntries) {
  auto recorder = platform::headless::install();
  support::FakeHome tmp{false};
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 12; ++b)
      for (int f = 0; f < 3; ++f)
        tmp.file_of_size("a" + std::to_string(a) + "/b" + std::to_string(b) + "/c/f" + std::to_string(f), 10);
  testsupport::install_stepping_clock();
  scan::set_walk_threads(8);
  auto control = std::make_shared<scan::ScanControl>();
  for (int round = 0; round < 5; ++round) {
    scan::ScanState a(control, "scan-progress");
    EXPECT_EQ(scan::get_dir_size_recursive(tmp.home(), a, 0, false), 12u * 12 * 3 * 10);
    scan::ScanState b(control, "scan-progress");
    EXPECT_EQ(scan::get_directory_size_and_items(tmp.home(), b, false).total, 12u * 12 * 3 * 10);
  }
  scan::set_walk_threads(0);
  base::reset_clock();
  std::set<std::string> missing;
  const auto events = recorder->events_named("scan-progress");
  ASSERT_FALSE(events.empty());
  for (const auto& e : events) {
    const std::string path = base::parse_json(e.payload)["path"].get<std::string>();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) missing.insert(path);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << events.size() << ", e.g. " << *missing.begin();
}

TEST(WalkRecords, CacheAndReportOnly) {
  auto s = scan::sub_item_from_cache({"n", "/p/n", 42, true});
  EXPECT_EQ(s.name, "n");
  EXPECT_EQ(s.path, "/p/n");
  EXPECT_EQ(s.size, 42u);
  EXPECT_EQ(s.type, "directory");
  EXPECT_EQ(scan::sub_item_from_cache({"f", "/p/f", 0, false}).type, "file");

  auto item = scan::report_only_item("Photos Media Analysis Cache", "/h/bad\xff", 7);
  EXPECT_EQ(item.category_name, "Photos Media Analysis Cache");
  EXPECT_EQ(item.size, 7u);
  EXPECT_TRUE(item.sub_items.empty());
  EXPECT_EQ(item.reclaim, scan::Reclaim::ReportOnly);
  EXPECT_EQ(item.explanation, explanations::for_category("Photos Media Analysis Cache"));
  auto j = scan::to_json(item);
  EXPECT_EQ(j["path"], "/h/bad\xEF\xBF\xBD");
  EXPECT_EQ(j["reclaim"], "reportOnly");
}

}  // namespace
