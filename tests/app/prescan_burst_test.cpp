#include "app/prescan_burst.h"

#include <sys/time.h>

#include <atomic>
#include <map>

#include "app/explorer.h"
#include "app/prescan.h"
#include "app/volumes.h"
#include "services_env.h"
#include "support/fixture.h"

namespace {

using services_test::ServicesEnv;
using namespace std::chrono_literals;

constexpr const char* kPmsetBattery =
    "Now drawing from 'Battery Power'\n -InternalBattery-0 (id=4653155)\t85%; discharging; 5:12 remaining present: "
    "true\n";
constexpr const char* kPmsetMains =
    "Now drawing from 'AC Power'\n -InternalBattery-0 (id=4653155)\t100%; charged; 0:00 remaining present: true\n";

// Process clock for the bursts: every monotonic reading costs `step` of
// work time, sleeps move it on, and each sleep is recorded.
struct WorkClock {
  std::atomic<int64_t> ns{0};
  int64_t step_ns = 0;
  int64_t unix_start = 1'700'000'000;
  base::Monotonic origin = std::chrono::steady_clock::now();
  std::mutex mu;
  std::vector<int64_t> long_sleeps;  // sleeps of a second or more, in seconds
  std::function<void()> on_pause;    // after each 100 ms pause

  void install() {
    base::Clock c;
    c.monotonic = [this] { return origin + std::chrono::nanoseconds(ns.fetch_add(step_ns) + step_ns); };
    c.unix_seconds = [this] { return unix_start + ns.load() / 1'000'000'000LL; };
    c.unix_nanos = [this] { return unix_start * 1'000'000'000LL + ns.load(); };
    c.sleep = [this](std::chrono::nanoseconds d) {
      ns += d.count();
      if (d >= 1s) {
        std::lock_guard<std::mutex> lock(mu);
        long_sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(d).count());
      } else if (on_pause) {
        on_pause();
      }
    };
    base::set_clock(c);
  }
  double seconds() const { return static_cast<double>(ns.load()) / 1e9; }
};

class Burst : public ServicesEnv {
 protected:
  app::App app;
  WorkClock clock;
  std::vector<std::pair<std::string, double>> active_events;  // payload, time

  void SetUp() override {
    ServicesEnv::SetUp();
    clock.install();
    app.prescan = std::make_shared<prescan::PrescanState>(true, std::nullopt);
    app.volumes = std::make_shared<volumes::VolumeSelection>(std::vector<std::string>{});
    rec->on_event = [this](const platform::headless::Event& e) {
      if (e.name == "prescan-active") active_events.emplace_back(e.payload, clock.seconds());
    };
  }

  std::string dir(const std::string& rel) { return fake_home->dir(rel); }
  std::optional<prescan::CachedDir> stored(const std::string& path) {
    auto g = app.prescan->cache.lock();
    auto it = (*g)->dirs.find(path);
    if (it == (*g)->dirs.end()) return std::nullopt;
    return it->second;
  }
  size_t stored_count() { return (*app.prescan->cache.lock())->dirs.size(); }
  std::string cache_file() { return support::read_text(data_dir + "/prescan_cache.json"); }
};

TEST_F(Burst, NothingWhileBusyOrSwitchedOff) {
  dir("a");
  app.prescan->user_busy = true;
  prescan::run_burst(app, 120s);
  app.prescan->user_busy = false;
  **app.prescan->enabled.lock() = false;
  prescan::run_burst(app, 120s);
  EXPECT_TRUE(active_events.empty());
  EXPECT_TRUE(rec->events.empty());
  EXPECT_EQ(app.prescan->last_run_at.load(), 0u);
  EXPECT_EQ(stored_count(), 0u);
}

TEST_F(Burst, LevelsChildListsAndSkips) {
  support::write_file(home + "/top.bin", std::string(8192, 'x'));
  support::write_file(home + "/empty.txt", "");
  std::string chain = home;
  for (int level = 1; level <= 25; ++level) {
    chain += "/d" + std::to_string(level);
    support::write_file(chain + "/f", std::string(4096, 'f'));
  }
  dir("emptydir");
  support::write_file(home + "/CloudStorage/big", std::string(40960, 'c'));
  support::write_file(home + "/Library/Mobile Documents/big", std::string(40960, 'c'));
  support::write_file(home + "/cloudstorage/small", std::string(4096, 'c'));
  ASSERT_EQ(symlink(chain.c_str(), (home + "/link").c_str()), 0);

  prescan::run_burst(app, 120s);
  ASSERT_EQ(active_events.size(), 2u);
  EXPECT_EQ(active_events[0].first, "true");
  EXPECT_EQ(active_events[1].first, "false");
  EXPECT_EQ(app.prescan->last_run_at.load(), static_cast<uint64_t>(base::unix_now()));
  EXPECT_TRUE(app.prescan->current_path.lock().value()->empty());

  // Every folder counts its tree down to 16 levels below it, as the live
  // walks do: d1 holds the files of d1 to d17; d18's is not counted.
  auto d1 = stored(home + "/d1");
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1->sz, 17u * 4096);
  EXPECT_TRUE(d1->ch.has_value());
  std::string d = home + "/d1";
  for (int level = 2; level <= 6; ++level) {
    d += "/d" + std::to_string(level);
    SCOPED_TRACE(d);
    auto entry = stored(d);
    if (level == 6) {
      EXPECT_FALSE(entry) << "level 6 is not stored";
      continue;
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->ch.has_value(), level <= 3);
    EXPECT_EQ(entry->sz, 17u * 4096);
  }

  auto top = stored(home);
  ASSERT_TRUE(top && top->ch);
  std::vector<std::string> names;
  for (const auto& c : *top->ch) names.push_back(c.n + (c.d ? "/" : ""));
  // Largest first; the empty file is listed, the empty folder is not; the
  // cloud folders and the link add nothing; lower-case names are walked.
  EXPECT_EQ(names[0], "d1/");
  EXPECT_EQ(names[1], "top.bin");
  EXPECT_NE(std::find(names.begin(), names.end(), "empty.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "cloudstorage/"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "emptydir/"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "CloudStorage/"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "link"), names.end());
  EXPECT_EQ(top->sz, 16u * 4096 + 8192 + 4096);
  EXPECT_EQ(stored(home + "/Library")->sz, 0u);

  EXPECT_NE(cache_file().find("\"dirs\":{"), std::string::npos) << "saved after a burst that stored folders";
  EXPECT_EQ(app.prescan->indexed_dirs.load(), stored_count());
}

TEST_F(Burst, RootWith251ChildrenKeepsNoList) {
  for (int i = 0; i < 251; ++i) support::write_file(home + "/f" + std::to_string(i), "");
  prescan::run_burst(app, 120s);
  auto top = stored(home);
  ASSERT_TRUE(top);
  EXPECT_FALSE(top->ch.has_value());
}

TEST_F(Burst, FreshSubfoldersAreReusedUntilADayOld) {
  std::string sub = dir("sub");
  support::write_file(sub + "/real", std::string(4096, 'r'));
  struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimes(sub.c_str(), old), 0);
  const uint64_t start = static_cast<uint64_t>(base::unix_now());

  // As a burst stores it: its deepest levels known (none hold bytes).
  auto measured = [](uint64_t at) {
    prescan::CachedDir d{123456, at, 1'000'000'000, std::nullopt};
    d.deep_known = true;
    return d;
  };
  app.prescan->insert(sub, measured(start - 86'399));
  prescan::run_burst(app, 120s);
  EXPECT_EQ(stored(home)->sz, 123456u) << "fresh: taken from the index";
  EXPECT_EQ(stored(sub)->sz, 123456u);

  app.prescan->insert(sub, measured(static_cast<uint64_t>(base::unix_now()) - 86'400));
  prescan::run_burst(app, 120s);
  EXPECT_EQ(stored(home)->sz, 4096u) << "a day old: read again";
  EXPECT_EQ(stored(sub)->sz, 4096u);

  // A live listing, or a folder from a file that did not keep its deepest
  // levels: the burst cannot tell how deep its bytes lie, so it reads it again.
  app.prescan->insert(sub, prescan::CachedDir{123456, static_cast<uint64_t>(base::unix_now()), 1'000'000'000, std::nullopt});
  prescan::run_burst(app, 120s);
  EXPECT_EQ(stored(home)->sz, 4096u) << "deepest levels unknown: read again";
}

TEST_F(Burst, TrimsToTheNewest50000) {
  dir("a");
  dir("b");
  {
    auto g = app.prescan->cache.lock();
    for (uint64_t i = 1; i <= 50'000; ++i)
      (*g)->dirs["/x/" + std::to_string(i)] = prescan::CachedDir{1, i, 0, std::nullopt};
  }
  prescan::run_burst(app, 120s);  // stores home, a and b: 50,003
  EXPECT_EQ(stored_count(), 50'000u);
  EXPECT_EQ(app.prescan->indexed_dirs.load(), 50'000u);
  EXPECT_FALSE(stored("/x/1"));
  EXPECT_FALSE(stored("/x/3"));
  EXPECT_TRUE(stored("/x/4"));
  EXPECT_TRUE(stored(home));
}

TEST_F(Burst, BusyFlagStopsTheBurstAtItsNextEntry) {
  for (int i = 0; i < 200; ++i)
    support::write_file(home + "/d" + std::to_string(i % 20) + "/f" + std::to_string(i), "x");
  clock.step_ns = 10'000'000;  // 10 ms of work per reading: pauses come quickly
  int pauses = 0;
  clock.on_pause = [&] {
    if (++pauses == 2) app.prescan->user_busy = true;
  };
  prescan::run_burst(app, 120s);
  ASSERT_EQ(active_events.size(), 2u);
  EXPECT_FALSE(stored(home)) << "the root is on the path to the entry where it stopped";
  EXPECT_LT(stored_count(), 20u);
  EXPECT_EQ(pauses, 2) << "no further work after the flag";
  EXPECT_GT(app.prescan->last_run_at.load(), 0u);
}

TEST_F(Burst, ProgressOnlyWhileTheWindowIsVisible) {
  for (int i = 0; i < 30; ++i) dir("d" + std::to_string(i) + "/x");
  for (int i = 0; i < 30; ++i) support::write_file(home + "/d" + std::to_string(i) + "/x/f", "x");
  clock.step_ns = 100'000'000;
  prescan::run_burst(app, 120s);
  EXPECT_TRUE(rec->events_named("prescan-progress").empty()) << "window hidden";

  {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->windows["main"] = true;
  }
  app.prescan->cache.lock().value()->dirs.clear();
  prescan::run_burst(app, 120s);
  auto progress = rec->events_named("prescan-progress");
  ASSERT_FALSE(progress.empty());
  base::Json first = base::parse_json(progress[0].payload);
  EXPECT_EQ(first.begin().key(), "path");
  EXPECT_TRUE(first["indexed"].is_number_unsigned());
  EXPECT_LT(progress.size(), 61u) << "at most one every 500 ms";
}

TEST_F(Burst, LengthsAndPausesOnBatteryAndMains) {
  // Enough entries that no burst finishes within its budget.
  for (int i = 0; i < 3000; ++i) support::write_file(home + "/many/f" + std::to_string(i), "");
  clock.step_ns = 10'000'000;
  fake_tool("pmset", kPmsetBattery);
  int rounds = 0;
  rec->on_event = [&](const platform::headless::Event& e) {
    if (e.name != "prescan-active") return;
    active_events.emplace_back(e.payload, clock.seconds());
    if (e.payload == "false" && rounds == 1) fake_tool("pmset", kPmsetMains);
  };
  prescan::index_loop(app, prescan::kFirstWait, [&] { return rounds++ < 2; });

  ASSERT_EQ(active_events.size(), 4u);
  EXPECT_GE(active_events[0].second, 120.0) << "first burst after two minutes";
  EXPECT_LT(active_events[0].second, 121.0);
  const double battery = active_events[1].second - active_events[0].second;
  const double mains = active_events[3].second - active_events[2].second;
  EXPECT_GE(battery, 40.0);
  EXPECT_LT(battery, 41.0);
  EXPECT_GE(mains, 120.0);
  EXPECT_LT(mains, 121.0);
  EXPECT_EQ(clock.long_sleeps, (std::vector<int64_t>{120, 2400, 600}));
  EXPECT_EQ(tool_log("pmset"), "-g batt\n-g batt\n");

  tools->remove("pmset");
  EXPECT_FALSE(prescan::on_battery()) << "no pmset: mains";
}

// The index counts depth as the live listing does (each folder down to 16
// levels below it), so explore of the home and of Library give the same
// sizes from the index as live; also after a burst that reads Library again
// but reuses the fresh folder inside it.
TEST_F(Burst, IndexAndLiveListingCountTheSameDepth) {
  std::vector<std::string> folders{home, home + "/Library"};
  std::string chain = home + "/Library/Deep";
  support::write_file(chain + "/f", std::string(4096, 'f'));
  folders.push_back(chain);
  for (int i = 1; i <= 22; ++i) {
    chain += "/d" + std::to_string(i);
    support::write_file(chain + "/f", std::string(4096, 'f'));
    folders.push_back(chain);
  }
  support::write_file(home + "/Library/own", std::string(8192, 'o'));
  support::write_file(home + "/Top/a/b/f", std::string(4096, 't'));
  folders.insert(folders.end(), {home + "/Top", home + "/Top/a", home + "/Top/a/b"});
  struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  for (const auto& f : folders) ASSERT_EQ(utimes(f.c_str(), old), 0) << f;

  auto control = std::make_shared<scan::ScanControl>();
  auto listing = [&](const std::string& folder, bool from_index) {
    **app.prescan->enabled.lock() = from_index;
    auto r = explorer::explore_path(app, control, folder);
    **app.prescan->enabled.lock() = true;
    std::map<std::string, uint64_t> sizes;
    if (!r.ok()) {
      ADD_FAILURE() << folder << ": " << r.error();
      return sizes;
    }
    EXPECT_EQ(r->from_cache, from_index) << folder;
    for (const auto& e : r->entries) sizes[e.name] = e.size;
    return sizes;
  };
  auto same_both_ways = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const auto& folder : {home, home + "/Library"}) EXPECT_EQ(listing(folder, true), listing(folder, false)) << folder;
  };

  const auto live_home = listing(home, false);
  EXPECT_EQ(live_home.at("Library"), 16u * 4096 + 8192) << "Deep and d1 to d15";
  EXPECT_EQ(listing(home + "/Library", false).at("Deep"), 17u * 4096) << "Deep and d1 to d16";

  prescan::run_burst(app, 120s);
  same_both_ways("first burst");

  {
    auto g = app.prescan->cache.lock();
    (*g)->dirs.at(home + "/Library").at -= 86'400;  // a day old: read again, Deep reused
  }
  prescan::run_burst(app, 120s);
  EXPECT_EQ(stored(home + "/Library")->at, stored(home)->at) << "read again";
  same_both_ways("second burst");

  // After a restart the index comes from its file: Deep is reused from there
  // and still counted as deep as the live walk counts it.
  auto reloaded = prescan::parse_cache(cache_file());
  ASSERT_TRUE(reloaded);
  reloaded->dirs.at(home + "/Library").at -= 86'400;
  reloaded->dirs.at(home).at -= 86'400;
  **app.prescan->cache.lock() = std::move(*reloaded);
  prescan::run_burst(app, 120s);
  EXPECT_EQ(stored(home + "/Library")->at, stored(home)->at) << "read again";
  same_both_ways("after a restart");
}

// The page asks the index again when a burst ends: by then the file is
// saved, so that answer does not wait for the save.
TEST_F(Burst, SavesBeforeItAnnouncesItsEnd) {
  dir("a/b");
  std::string saved_at_end;
  rec->on_event = [&](const platform::headless::Event& e) {
    if (e.name == "prescan-active" && e.payload == "false") saved_at_end = cache_file();
  };
  prescan::run_burst(app, 120s);
  EXPECT_NE(saved_at_end.find(home + "/a/b"), std::string::npos) << saved_at_end;
  EXPECT_FALSE(app.prescan->active.load());
}

}  // namespace
