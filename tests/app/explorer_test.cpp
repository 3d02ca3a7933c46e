/*
 * Exercises the folder explorer against a temporary home: which paths it refuses, when a listing
 * comes from the index instead of a live walk, and what a time-out or a cancel leaves behind. Most
 * tests call the fixture's `explore` twice on one folder: the first call walks and may store the
 * listing, the second shows through `from_cache` whether it was kept. The last two tests install a
 * clock that moves at every reading and steer the walk from inside its own progress events. In the
 * time-out test the walk outlives the call that started it, so that test waits for the worker
 * thread to end before it checks the index.
 */
#include "app/explorer.h"
#include "base/text.h"

#include <dirent.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "app/prescan.h"
#include "services_env.h"
#include "support/fixture.h"

namespace {

using services_test::ServicesEnv;
using namespace std::chrono_literals;

TEST(ExplorerText, BlankPaths) {
  EXPECT_TRUE(base::is_unicode_blank(""));
  EXPECT_TRUE(base::is_unicode_blank(" \t\n"));
  EXPECT_TRUE(base::is_unicode_blank("\u00a0\u2003\u3000"));
  EXPECT_FALSE(base::is_unicode_blank(" a "));
  // A lone 0xff byte is not valid UTF-8 and must count as content, not as blank.
  EXPECT_FALSE(base::is_unicode_blank("\xff"));
  EXPECT_EQ(std::string(explorer::kTooSlow).size(), 99u);  // 97 characters; the em dash takes 3 bytes
}

// Counts this process's threads named `name`.
int threads_named(const std::string& name) {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string comm = support::read_text(std::string("/proc/self/task/") + e->d_name + "/comm");
    // The kernel ends comm with a newline and cuts names to 15 characters; "explore-worker" has
    // 14, so it can match whole.
    if (comm == name + "\n") ++n;
  }
  closedir(d);
  return n;
}

class Explorer : public ServicesEnv {
 protected:
  app::App app;

  void SetUp() override {
    ServicesEnv::SetUp();
    // The only volume listed is the system's own, so no root besides the home is expected.
    fake_tool("mount", "/dev/disk3s1s1 on / (apfs, sealed, local, read-only, journaled)\n");
    app.prescan = std::make_shared<prescan::PrescanState>(true, std::nullopt);
  }

  base::Result<explorer::ExploreResult> explore(const std::string& path) {
    // `begin()` runs anew for each call, which is why a cancel asked earlier does not carry over
    // into the next listing.
    return explorer::explore_path(app, app.cancels->begin(), path);
  }
  std::string make_children(const std::string& rel, int count) {
    std::string dir = fake_home->dir(rel);
    // Sizes cycle from 0 to 6 bytes: f0 and f7 are empty, f6 holds 6.
    for (int i = 0; i < count; ++i) support::write_file(dir + "/f" + std::to_string(i), std::string(i % 7, 'x'));
    return dir;
  }
};

TEST_F(Explorer, Rejections) {
  support::write_file(home + "/file.txt", "x");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {home + "/file.txt", "Not a folder: " + home + "/file.txt"},
      {home + "/missing", "Not a folder: " + home + "/missing"},
      {" " + home, "Not a folder:  " + home},  // a leading space is not trimmed
      {"/etc", "That folder is outside the areas Tolva can manage"},
      {root, "That folder is outside the areas Tolva can manage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = explore(c.path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // The home folder with a trailing slash is not the root, and is not
  // strictly inside the home folder either.
  auto slash = explore(home + "/");
  ASSERT_FALSE(slash.ok());
  EXPECT_EQ(slash.error(), "That folder is outside the areas Tolva can manage");

  // Done last, because the cases above need HOME. A blank path stands for the home folder, so
  // without HOME there is nothing to list.
  unsetenv("HOME");
  auto no_home = explore("");
  ASSERT_FALSE(no_home.ok());
  EXPECT_EQ(no_home.error(), "Could not find HOME directory");
  EXPECT_FALSE(explorer::explorer_roots().ok());
}

TEST_F(Explorer, BlankPathListsHomeLiveThenFromTheIndex) {
  make_children("Projects", 3);
  support::write_file(home + "/notes.txt", std::string(5000, 'n'));
  auto live = explore("  ");
  ASSERT_TRUE(live.ok()) << live.error();
  EXPECT_EQ(live->path, home);
  EXPECT_TRUE(live->is_root);
  EXPECT_FALSE(live->from_cache);
  ASSERT_EQ(live->entries.size(), 2u);

  // The blank request was stored under the home's real path, so asking for that path by name finds
  // it.
  auto cached = explore(home);
  ASSERT_TRUE(cached.ok());
  EXPECT_TRUE(cached->from_cache);
  ASSERT_EQ(cached->entries.size(), live->entries.size());
  for (size_t i = 0; i < live->entries.size(); ++i) {
    EXPECT_EQ(base::dump_json(scan::to_json(cached->entries[i])), base::dump_json(scan::to_json(live->entries[i])));
  }
  // `rfind` with position 0 matches only at the start, so this checks that "path" is the first
  // key.
  EXPECT_EQ(base::dump_json(explorer::to_json(*cached)).rfind("{\"path\":", 0), 0u);
}

TEST_F(Explorer, OnlyListingsOf250ChildrenOrFewerAreKept) {
  // Both sides of the limit: 250 children are kept, 251 are not.
  std::string small = make_children("small", 250);
  std::string large = make_children("large", 251);
  ASSERT_TRUE(explore(small).ok());
  ASSERT_TRUE(explore(large).ok());
  EXPECT_TRUE(explore(small)->from_cache);
  EXPECT_FALSE(explore(large)->from_cache);
  EXPECT_FALSE(explore(small)->is_root);
}

TEST_F(Explorer, IndexOffOrFolderChangedListsLive) {
  std::string dir = make_children("dir", 2);
  ASSERT_TRUE(explore(dir).ok());
  ASSERT_TRUE(explore(dir)->from_cache);
  // Modified after it was listed.
  struct timeval later[2] = {{time(nullptr) + 100, 0}, {time(nullptr) + 100, 0}};
  ASSERT_EQ(utimes(dir.c_str(), later), 0);
  EXPECT_FALSE(explore(dir)->from_cache);

  **app.prescan->enabled.lock() = false;
  // A folder not listed before, so no earlier listing could answer for it.
  std::string other = make_children("other", 2);
  ASSERT_TRUE(explore(other).ok());
  EXPECT_FALSE(explore(other)->from_cache);
}

TEST_F(Explorer, RootsAreHomeThenVolumes) {
  auto roots = explorer::explorer_roots();
  ASSERT_TRUE(roots.ok());
  EXPECT_EQ(*roots, (std::vector<std::string>{home}));
}

// A clock whose monotonic time moves 100 ms at every reading (so every walk
// entry passes the progress throttle) and jumps when the test says.
struct SteppingClock {
  std::atomic<int64_t> ns{0};
  base::Monotonic origin = std::chrono::steady_clock::now();
  void install() {
    base::Clock c;
    // `fetch_add` returns the old value, so the step is added again: the first reading is origin +
    // 100 ms, the second origin + 200 ms.
    c.monotonic = [this] { return origin + std::chrono::nanoseconds(ns.fetch_add(100'000'000) + 100'000'000); };
    c.unix_seconds = [] { return static_cast<int64_t>(time(nullptr)); };
    c.unix_nanos = [] { return static_cast<int64_t>(time(nullptr)) * 1'000'000'000LL; };
    // Sleeping only moves the clock forward and returns at once.
    c.sleep = [this](std::chrono::nanoseconds d) { ns += d.count(); };
    base::set_clock(c);
  }
};

TEST_F(Explorer, TimeOutRejectsWhileTheWalkRunsOnAndNothingIsStored) {
  std::string dir = make_children("slow", 40);
  SteppingClock clock;
  clock.install();

  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> progress{0};
  rec->on_event = [&](const platform::headless::Event& e) {
    if (e.name != "explore-progress") return;
    // Only the first event blocks; later ones are just counted, so the walk can finish once
    // released.
    if (progress++ == 0) {
      clock.ns += 61'000'000'000LL;  // the command's limit passes while the walk is held here
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return release; });
    }
  };
  auto r = explore(dir);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), explorer::kTooSlow);
  // The walk is still held in its first event, so the answer came without waiting for it.
  EXPECT_EQ(progress.load(), 1);
  {
    // Set under the mutex so that the waiting walk cannot miss the change between testing
    // `release` and going to sleep.
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  // The handler refers to this test's locals, so the worker must be gone before they are; the
  // index check below also means something only once the walk has ended.
  for (int i = 0; i < 2000 && threads_named("explore-worker") > 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(threads_named("explore-worker"), 0);
  EXPECT_GT(progress.load(), 1) << "the walk kept reporting after the time-out";
  EXPECT_FALSE(prescan::cached_listing(app, dir).has_value());
}

TEST_F(Explorer, CancelledListingIsAnsweredButNotKept) {
  std::string dir = make_children("cancel", 30);
  SteppingClock clock;
  clock.install();
  rec->on_event = [&](const platform::headless::Event& e) {
    if (e.name == "explore-progress") app.cancels->cancel();
  };
  app.cancels->cancel();  // a cancel asked before the listing does not reach it
  auto r = explore(dir);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->from_cache);
  EXPECT_FALSE(prescan::cached_listing(app, dir).has_value());
  // Without the cancelling handler, the next listing completes and is stored, and the one after it
  // is answered from the index.
  rec->on_event = nullptr;
  EXPECT_FALSE(explore(dir)->from_cache);
  EXPECT_TRUE(explore(dir)->from_cache);
}

}  // namespace
