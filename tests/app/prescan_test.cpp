/*
 * Tests the prescan index: strict loading of its JSON cache, the on/off setting, when a cached
 * listing still counts, what an invalidation drops, and a save cut short by SIGKILL. Tests that
 * need an app build an IndexWorld, fill it through insert or store_listing, and check it through
 * cached_listing, the indexed_dirs counter, or the file read back with parse_cache. Filling the
 * index changes memory only; the file appears once save_cache or a non-empty invalidate writes it.
 */
#include "app/prescan.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/clock.h"
#include "platform/platform.h"
#include "support/fixture.h"

namespace {

using prescan::CachedDir;
using prescan::PrescanChild;

// An app with a prescan state, its data folder moved under a temporary home. Member order matters:
// xdg's initialiser reads home.root(), so home has to be declared first.
struct IndexWorld {
  support::FakeHome home;
  support::ScopedEnv xdg{"XDG_DATA_HOME", home.root() + "/xdg"};
  app::App app;
  IndexWorld() { app.prescan = std::make_shared<prescan::PrescanState>(); }
  // The clock is global, so a fake one left installed would carry over into later tests.
  ~IndexWorld() { base::reset_clock(); }
  std::string data() const { return home.root() + "/xdg/com.tolva.app"; }
  std::string cache_file() const { return data() + "/prescan_cache.json"; }
  prescan::PrescanState& state() { return *app.prescan; }
  // Counts the entries in the map itself, so tests can compare it with the separate indexed_dirs
  // counter. 0 also stands for a lock that could not be taken.
  size_t stored() {
    auto g = state().cache.lock();
    return g ? (*g)->dirs.size() : 0;
  }
};

// A fault spoils the whole file, not just the part it sits in: a key repeated inside the ignored
// "v" value also loses the well-formed "/a" entry.
TEST(PrescanCacheFile, LoadsStrictly) {
  struct Case {
    std::string bytes;
    // Folders indexed after loading. 0 covers both a rejected file and a valid one with no
    // folders.
    uint64_t dirs;
  } cases[] = {
      {"", 0},
      {"not json", 0},
      {R"({"dirs":{}})", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3}}})", 1},
      {R"({"dirs":{"/a":{"sz":1,"at":2}}})", 0},                          // no "mt"
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"extra":[1]}},"v":2})", 1},  // other keys ignored
      {R"({"dirs":{"/a":{"sz":1,"sz":2,"at":2,"mt":3}}})", 0},            // a key twice
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3},"/a":{"sz":1,"at":2,"mt":3}}})", 0},
      {R"({"dirs":{"/a":{"sz":"1","at":2,"mt":3}}})", 0},
      {R"({"dirs":{"/a":{"sz":-1,"at":2,"mt":3}}})", 0},
      {R"({"dirs":{"/a":{"sz":1.5,"at":2,"mt":3}}})", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3}}} x)", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":[{"s":1}]}}})", 0},    // child without "n"
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":[{"n":"x","s":1,"d":1}]}}})", 0},
      {R"({"dirs":[]})", 0},
      {R"({"nodirs":{}})", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":null},"/b":{"sz":1,"at":2,"mt":3,"ch":[]}}})", 2},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":[{"n":"x","s":1,"d":false,"o":{"p":[{}]}}]}}})", 1},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":[{"n":"x","n":"y","s":1}]}}})", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":[{"n":"x","s":1}],"ch":[]}}})", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":{}}}})", 0},
      {R"({"dirs":{"/a":{"sz":1,"at":2,"mt":3,"ch":[1]}}})", 0},
      {R"({"dirs":{"/a":[]}})", 0},
      {R"({"dirs":{"/a":1}})", 0},
      {R"({"dirs":{},"dirs":{}})", 0},
      {R"({"v":{"k":1,"k":2},"dirs":{"/a":{"sz":1,"at":2,"mt":3}}})", 0},  // a key twice in an ignored value
      {R"({"v":[{"k":1},{"k":2}],"dirs":{"/a":{"sz":1,"at":2,"mt":3}}})", 1},
      {R"([{"dirs":{}}])", 0},
      // The bytes of a folder's deepest levels: unsigned numbers, at most one a level.
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[4,0,5]},"/b":{"sz":1,"at":2,"mt":3,"dp":[]}}})", 2},
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]}}})", 0},
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[-1]}}})", 0},
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[[1]]}}})", 0},
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":{}}}})", 0},
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":4}}})", 0},
      {R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[1],"dp":[1]}}})", 0},
      {std::string(R"({"v":)") + std::string(300, '[') + std::string(300, ']') + R"(,"dirs":{}})", 0},
      {std::string(R"({"v":)") + std::string(200, '[') + std::string(200, ']') +
           R"(,"dirs":{"/a":{"sz":1,"at":2,"mt":3}}})",
       1},
  };
  for (const auto& c : cases) {
    prescan::PrescanState s(true, c.bytes);
    EXPECT_EQ(s.indexed_dirs.load(), c.dirs) << c.bytes;
  }
  // No bytes at all, as opposed to bytes that fail to parse, also give an empty index.
  prescan::PrescanState none(true, std::nullopt);
  EXPECT_EQ(none.indexed_dirs.load(), 0u);
}

TEST(PrescanCacheFile, ChildrenWithoutFolderFlagAreFilesAndWrittenBackCompact) {
  auto c = prescan::parse_cache(
      R"({"dirs":{"/a":{"sz":5,"at":2,"mt":1,"ch":[{"n":"x","s":5,"d":true},{"n":"y","s":0,"d":false},{"n":"z","s":0}]}}})");
  ASSERT_TRUE(c);
  // A reference into *c, so c has to outlive kids.
  const auto& kids = *c->dirs.at("/a").ch;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(kids[0].d);
  EXPECT_FALSE(kids[1].d);
  EXPECT_FALSE(kids[2].d);
  // The writer leaves out a false "d", so "y" comes back without the flag it was read with. The
  // bytes differ from the input, the meaning does not.
  EXPECT_EQ(prescan::cache_json(*c),
            R"({"dirs":{"/a":{"sz":5,"at":2,"mt":1,"ch":[{"n":"x","s":5,"d":true},{"n":"y","s":0},{"n":"z","s":0}]}}})");

  // Known deepest levels go back as they came, none known stays without "dp".
  auto deep = prescan::parse_cache(R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[4,0,5]}}})");
  ASSERT_TRUE(deep);
  EXPECT_TRUE(deep->dirs.at("/a").deep_known);
  EXPECT_EQ(deep->dirs.at("/a").deep, (std::vector<uint64_t>{4, 0, 5}));
  EXPECT_EQ(prescan::cache_json(*deep), R"({"dirs":{"/a":{"sz":9,"at":2,"mt":3,"dp":[4,0,5]}}})");
  EXPECT_FALSE(c->dirs.at("/a").deep_known);
}

// Only a literal false turns prescan off. Unparsable bytes and a value of the wrong type, such as
// the string "no", leave it on.
TEST(PrescanConfigFile, ReadsTrueUnlessFalseAndWritesExactly) {
  struct Case {
    std::string bytes;
    bool enabled;
  } cases[] = {{"{}", true}, {"{\n  \"prescanEnabled\": false\n}", false}, {"{\"prescanEnabled\":true}", true},
               {"garbage", true}, {"{\"prescanEnabled\":\"no\"}", true}};
  for (const auto& c : cases) EXPECT_EQ(prescan::parse_config(c.bytes), c.enabled) << c.bytes;

  IndexWorld w;
  EXPECT_TRUE(prescan::load_config(w.app));  // no file
  auto st = prescan::set_prescan_enabled(w.app, false);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_FALSE(st->enabled);
  EXPECT_EQ(support::read_text(w.data() + "/prescan_config.json"), "{\n  \"prescanEnabled\": false\n}");
  EXPECT_FALSE(prescan::load_config(w.app));
  struct stat dir_st, file_st;
  ASSERT_EQ(::stat(w.data().c_str(), &dir_st), 0);
  ASSERT_EQ(::stat((w.data() + "/prescan_config.json").c_str(), &file_st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: owner
  // only, for the folder and the file.
  EXPECT_EQ(dir_st.st_mode & 0777, 0700u);
  EXPECT_EQ(file_st.st_mode & 0777, 0600u);
  EXPECT_EQ(base::dump_json(prescan::to_json(prescan::get_prescan_status(w.state()))),
            R"({"enabled":false,"active":false,"indexedDirs":0,"lastRunAt":0,"currentPath":""})");

  // A broken switch lock: rejected, status reads off.
  {
    // The inner block releases the guard before the next call needs the same lock; the poison mark
    // outlasts it.
    auto g = w.state().enabled.lock();
    g->poison();
  }
  auto broken = prescan::set_prescan_enabled(w.app, true);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "poisoned lock: another task failed inside");
  EXPECT_FALSE(prescan::get_prescan_status(w.state()).enabled);
}

TEST(PrescanListing, FreshForLessThanADayAndNotAfterAChange) {
  IndexWorld w;
  // Installed before t0 is read, so the stamps and the later age checks use the same clock.
  auto clock = base::install_fake_clock();
  const uint64_t t0 = static_cast<uint64_t>(base::unix_now());
  std::string folder = w.home.dir("Big");
  w.home.set_mtime("Big", static_cast<int64_t>(t0));
  std::vector<PrescanChild> kids = {{"a", "", 7, true}, {"b", "", 3, false}};
  // The size 10 is the children's 7 + 3. Both stamps equal the folder's mtime, so at first only
  // the clock can make the entry stale.
  w.state().insert(folder, CachedDir{10, t0, t0, kids});
  w.state().insert(w.home.path("NoChildren"), CachedDir{10, t0, t0, std::nullopt});
  w.home.dir("NoChildren");
  w.home.set_mtime("NoChildren", static_cast<int64_t>(t0));

  clock->advance(std::chrono::seconds(86'399));
  auto hit = prescan::cached_listing(w.app, folder);
  ASSERT_TRUE(hit);
  ASSERT_EQ(hit->size(), 2u);
  // The children went in with empty paths; the lookup builds each one from the folder and the
  // child's name.
  EXPECT_EQ((*hit)[0].path, folder + "/a");
  EXPECT_EQ((*hit)[1].n, "b");
  // This entry is just as fresh, but without a child list it has no listing to give.
  EXPECT_FALSE(prescan::cached_listing(w.app, w.home.path("NoChildren")));
  EXPECT_FALSE(prescan::cached_listing(w.app, w.home.path("Unknown")));

  clock->advance(std::chrono::seconds(1));  // exactly a day
  EXPECT_FALSE(prescan::cached_listing(w.app, folder));

  // Takes back the 86,399 + 1 seconds, so the age is 0 again and only the newer mtime can cause
  // the miss.
  clock->advance(std::chrono::seconds(-86'400));
  w.home.set_mtime("Big", static_cast<int64_t>(t0 + 1));  // changed after it was measured
  EXPECT_FALSE(prescan::cached_listing(w.app, folder));
}

TEST(PrescanListing, StoresUpTo250ChildrenInMemoryOnly) {
  IndexWorld w;
  base::install_fake_clock();
  std::string folder = w.home.dir("F");
  w.home.set_age("F", 10);
  // Each child is 2 bytes, so a folder's expected total is twice its child count.
  auto kids = [](size_t n) {
    std::vector<PrescanChild> v;
    for (size_t i = 0; i < n; ++i) v.push_back({"c" + std::to_string(i), "/ignored", 2, false});
    return v;
  };
  // One child over the limit: the listing is not stored at all, rather than cut to 250.
  prescan::store_listing(w.app, folder, kids(251));
  EXPECT_EQ(w.state().indexed_dirs.load(), 0u);
  prescan::store_listing(w.app, folder, kids(250));
  EXPECT_EQ(w.state().indexed_dirs.load(), 1u);
  auto hit = prescan::cached_listing(w.app, folder);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->size(), 250u);
  EXPECT_FALSE(support::exists(w.cache_file()));  // not saved until the next save
  {
    auto g = w.state().cache.lock();
    // The folder's size is summed from its children: 250 × 2 = 500.
    EXPECT_EQ((*g)->dirs.at(folder).sz, 500u);
  }
  // Switching off hides the entry without dropping it, and stops new ones: the count stays at 1
  // after G is offered.
  ASSERT_TRUE(prescan::set_prescan_enabled(w.app, false).ok());
  EXPECT_FALSE(prescan::cached_listing(w.app, folder));
  prescan::store_listing(w.app, w.home.dir("G"), kids(1));
  EXPECT_EQ(w.state().indexed_dirs.load(), 1u);
}

// Paths match at slash boundaries, so "/h/Projects" drops itself, "/h/Projects/a/b" and its parent
// "/h", but not "/h/Projects2". Backslashes and trailing separators are normalised first, and "/"
// holds everything, so nothing survives it.
TEST(PrescanInvalidate, DropsTheFolderWhatIsInsideAndWhatHoldsIt) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> survivors;
  } cases[] = {
      {{"/h/Projects"}, {"/h/Projects2", "/other", "/h/Projects2/x"}},
      {{"\\h\\Projects\\\\"}, {"/h/Projects2", "/other", "/h/Projects2/x"}},
      {{"/h/Projects//"}, {"/h/Projects2", "/other", "/h/Projects2/x"}},
      {{"/"}, {}},
      {{"/h/Projects2/x", "/nothing"}, {"/h/Projects", "/h/Projects/a/b", "/other"}},
  };
  for (const auto& c : cases) {
    IndexWorld w;
    for (const char* k : {"/h/Projects", "/h/Projects/a/b", "/h", "/h/Projects2", "/h/Projects2/x", "/other"})
      w.state().insert(k, CachedDir{1, 2, 3, std::nullopt});
    // Writes the file itself, so the result can be read back without a save_cache call.
    prescan::invalidate(w.app, c.paths);
    auto loaded = prescan::parse_cache(support::read_text(w.cache_file()));
    ASSERT_TRUE(loaded) << c.paths[0];
    std::set<std::string> got, want(c.survivors.begin(), c.survivors.end());
    for (const auto& [k, v] : loaded->dirs) got.insert(k);
    EXPECT_EQ(got, want) << c.paths[0];
    // The file, the counter and the map must all agree.
    EXPECT_EQ(w.state().indexed_dirs.load(), want.size());
    EXPECT_EQ(w.stored(), want.size());
  }
}

TEST(PrescanInvalidate, EmptyListDoesNotRewriteTheFile) {
  IndexWorld w;
  w.state().insert("/a", CachedDir{1, 2, 3, std::nullopt});
  prescan::invalidate(w.app, {});
  EXPECT_FALSE(support::exists(w.cache_file()));
  EXPECT_EQ(w.stored(), 1u);
}

// Both guards set the same flag, so the first to end clears it for both.
TEST(PrescanState, BusyFlagIsOneFlagNotACount) {
  IndexWorld w;
  auto first = std::make_unique<prescan::UserBusyGuard>(w.app);
  auto second = std::make_unique<prescan::UserBusyGuard>(w.app);
  EXPECT_TRUE(w.state().user_busy.load());
  first.reset();
  EXPECT_FALSE(w.state().user_busy.load());  // the other still runs
  second.reset();
  app::App unregistered;
  prescan::UserBusyGuard nothing(unregistered);  // no state: no effect, no crash
  prescan::invalidate(unregistered, {"/a"});
  EXPECT_FALSE(prescan::cached_listing(unregistered, "/a"));
}

// A process killed while it saves the index leaves the old file or the new
// one, never a torn one.
TEST(PrescanSave, KilledWhileSavingLeavesAReadableFile) {
  IndexWorld w;
  w.state().insert("/old", CachedDir{1, 2, 3, std::nullopt});
  prescan::save_cache(w.app);
  const std::string old_bytes = support::read_text(w.cache_file());
  // 40 children in each of 5,000 folders make 200,000 records, which keeps a save busy long enough
  // to be caught midway.
  std::vector<PrescanChild> kids(40, PrescanChild{"a-child-with-a-longish-name", "", 123456, true});
  for (int i = 0; i < 5'000; ++i) w.state().insert("/big/folder/number/" + std::to_string(i), CachedDir{1, 2, 3, kids});
  const size_t big = w.stored();

  // The child says when it starts saving; the test then waits for the save
  // itself to show (a temporary, or the new file), however slowly an
  // instrumented build writes, and kills it the moment it sees one.
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  pid_t pid = fork();
  // The child inherits the filled index through fork and must never return into the test runner,
  // hence _exit and the endless loop.
  if (pid == 0) {
    close(started[0]);
    if (write(started[1], "s", 1) != 1) _exit(1);
    for (;;) prescan::save_cache(w.app);
  }
  // With the parent's write end closed, a child that dies early ends the read below with 0 bytes
  // instead of blocking it.
  close(started[1]);
  char byte = 0;
  ASSERT_EQ(read(started[0], &byte, 1), 1);
  close(started[0]);
  bool writing = false;
  // waitpid gives 0 while the child runs. If it exits by itself the loop ends with writing still
  // false, and the test fails instead of hanging.
  while (!writing && waitpid(pid, nullptr, WNOHANG) == 0) {
    DIR* d = opendir(w.data().c_str());
    while (d && !writing)
      if (struct dirent* de = readdir(d)) {
        writing = std::string(de->d_name).find(".tmp") != std::string::npos;
      } else {
        break;
      }
    if (d) closedir(d);
    // A temporary can come and go between two looks at the folder; changed bytes in the file show
    // that a save has finished.
    if (!writing && support::read_text(w.cache_file()) != old_bytes) writing = true;
    if (!writing) usleep(100);  // leaves the child the processor
  }
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so nothing writes while the file is read.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(writing);
  auto loaded = prescan::parse_cache(support::read_text(w.cache_file()));
  ASSERT_TRUE(loaded) << "torn file";
  // Either the 1 old entry or all 5,001; a count in between would mean a partial index.
  EXPECT_TRUE(loaded->dirs.size() == 1 || loaded->dirs.size() == big) << loaded->dirs.size();
}

}  // namespace
