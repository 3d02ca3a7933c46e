/*
 * Runs whole disk scans over a temporary home folder and checks both what they return and what
 * they announce meanwhile. The tests put files in the fake home, start a scan directly or through
 * the command dispatcher, and then read the result next to the events the recorder collected.
 * Several tests act from inside an event handler, to cancel, throw or look at the busy flag in the
 * middle of a run. Thread counts, the clock and the Docker location are overridden outside the
 * fixture's own members, so each test that changes them has to put them back.
 */
#include "app/scan_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/commands.h"
#include "app/steps.h"
#include "app/clean.h"
#include "app/prescan.h"
#include "base/json.h"
#include "base/text.h"
#include "finders/build_artifacts.h"
#include "finders/docker_data.h"
#include "finders/idle_deps.h"
#include "finders/projects.h"
#include "platform/headless/headless.h"
#include "support/stepping_clock.h"
#include "scan/walks.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/headless.h"

namespace {

// Compared as a list with the keys of the scan's JSON, so the order counts as much as the names. A
// category that is added, dropped or moved in the answer has to change here too.
const std::vector<std::string> kKeys = {
    "systemJunk",      "trash",          "developerJunk", "aiJunk",         "ideJunk",
    "aiAppJunk",       "creativeJunk",   "appJunk",       "appLeftovers",   "projectDeps",
    "buildArtifacts",  "vmImages",       "staleToolchains", "orphanedCaches", "downloadsClutter",
    "gitRefs",         "startupItems",   "agentSessions", "simulators",     "appleDeviceFiles",
    "dockerData",      "duplicates",     "largeFiles",    "oldFiles",       "snapshots"};

// The texts the run announces, `n` of them: 24 with snapshots, 23 without.
std::vector<std::string> steps(size_t n) {
  // Only 24 asks for the snapshots step; another count gets the list without it. The size check
  // then fails if a step was added to the run without these counts being raised. Since the texts
  // come from the app itself, comparing with them tests order and completeness, not wording.
  std::vector<std::string> texts = app::scan_step_texts(n == 24);
  EXPECT_EQ(texts.size(), n);
  return texts;
}

// Large files from 100 KiB and old ones from 50 KiB, so the tests need no
// files of hundreds of MiB; the driver's scan below keeps the real limits.
constexpr uint64_t kKiB = 1024;
const large_files::Limits kSmallLimits{100 * kKiB, 50 * kKiB, large_files::kMaxDepth};

// gtest builds a new fixture for each test, so recorded events, cancel state and files do not
// carry over. The home is declared first and therefore outlives the tools, the recorder and the
// app when the members are destroyed in reverse order.
class ScanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.isolate();  // no macOS tool can start
    recorder = platform::headless::install();
    // A scan marks itself in this state through user_busy, which the tests read during and after a
    // run. It is a shared pointer that may also be empty, a case tried in
    // HoldsTheBusyFlagForTheWholeRun.
    app.prescan = std::make_shared<prescan::PrescanState>();
  }
  // Done here and not at the end of a test, because a failed ASSERT returns early and a stepping
  // clock would otherwise stay in place for the next test.
  void TearDown() override { base::reset_clock(); }

  base::Result<scan::ScanResults> scan(bool skip = false, bool snapshots = true,
                                       std::vector<std::string> keep = {}) {
    // Each call takes a new cancel token from begin(), as a run must not inherit a cancel meant
    // for an earlier one. The call returns when the scan has ended, so callers can read the
    // recorder straight afterwards.
    return app::start_scan(app, app.cancels->begin(), skip, snapshots, keep, kSmallLimits);
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const auto& e : recorder->events_named("scan-status")) out.push_back(base::parse_json(e.payload));
    return out;
  }
  // Gives the first item with that name, or null if there is none. The pointer leads into the
  // category's own vector, so it is good only while the scan result lives and its items are not
  // changed.
  const scan::CategoryItem* find(const scan::CategoryData& c, const std::string& name) {
    for (const auto& i : c.items)
      if (i.category_name == name) return &i;
    return nullptr;
  }

  support::FakeHome home;
  support::FakeTools tools;
  std::shared_ptr<platform::headless::Recorder> recorder;
  app::App app;
};

TEST_F(ScanRun, AnnouncesEveryStepInOrder) {
  auto with = scan(false, true);
  ASSERT_TRUE(with.ok()) << with.error();
  EXPECT_EQ(statuses(), steps(24));

  // Without this the second comparison would see the events of both runs, 24 + 23 = 47.
  recorder->clear();
  auto without = scan(false, false);
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(statuses(), steps(23));
  EXPECT_EQ(statuses().back(), "Checking repositories for dead git refs...");
  // A run without the snapshots step still carries the block, in its empty state, so the answer
  // keeps its 25 keys.
  const auto& s = without->snapshots;
  EXPECT_EQ(s.size, 0u);
  EXPECT_TRUE(s.items.empty());
  EXPECT_FALSE(s.supported);
  EXPECT_FALSE(s.requires_admin);
}

TEST_F(ScanRun, ResultHasTheTwentyFiveKeysInOrder) {
  auto r = scan();
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> keys;
  const base::Json j = scan::to_json(*r);
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, kKeys);
}

TEST_F(ScanRun, CatalogueRowsSizeTheirFoldersAndKeepRowOrder) {
  home.file_of_size("Library/Caches/AppA/blob", 8192);
  home.file_of_size("Library/Caches/AppB/node_modules/x", 4096);
  home.file_of_size("Library/Logs/app.log", 4096);
  home.dir(".local/share/Trash/files");  // exists but holds nothing: no item
  home.file_of_size(".npm/_cacache/index", 4096);
  home.file(".cache/pip/empty");  // only an empty file: no item
  // An oversized editor history: report-only, not counted in the size.
  home.sparse_file("Library/Application Support/Code/User/globalStorage/state.vscdb", 3ULL << 30);

  auto r = scan(false);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto* caches = find(r->system_junk, "User Caches");
  const auto* logs = find(r->system_junk, "User Logs");
  ASSERT_TRUE(caches && logs);
  // AppA gives 8192 and the file under AppB/node_modules gives 4096, together 12288. The second
  // scan below skips node_modules and must come to 8192.
  EXPECT_EQ(caches->size, 8192u + 4096);
  EXPECT_EQ(caches->path, home.path("Library/Caches"));
  EXPECT_EQ(caches->reclaim, scan::Reclaim::Free);
  // Both pointers lead into the same items vector, so taking its start away from each gives their
  // positions.
  EXPECT_LT(caches - r->system_junk.items.data(), logs - r->system_junk.items.data());  // row order
  ASSERT_TRUE(find(r->system_junk, "Oversized Editor History"));
  EXPECT_EQ(r->system_junk.items.back().reclaim, scan::Reclaim::ReportOnly);
  // The expected size is added up from the items themselves, leaving out the report-only ones. The
  // 3 GiB editor history is therefore listed but adds nothing to the category's total.
  uint64_t removable = 0;
  for (const auto& i : r->system_junk.items)
    if (i.reclaim != scan::Reclaim::ReportOnly) removable += i.size;
  EXPECT_EQ(r->system_junk.size, removable);

  EXPECT_TRUE(r->trash.items.empty());
  EXPECT_EQ(r->trash.size, 0u);
  EXPECT_TRUE(find(r->developer_junk, "npm Cache"));
  EXPECT_FALSE(find(r->ai_junk, "Pip Cache (Unix)"));

  // skipNodeModules reaches the catalogue rows.
  auto skipping = scan(true);
  ASSERT_TRUE(skipping.ok());
  EXPECT_EQ(find(skipping->system_junk, "User Caches")->size, 8192u);
}

TEST_F(ScanRun, LargeFilesAreOrderedAcrossTheEverydayRoots) {
  home.file_of_size("Downloads/a.bin", 200 * kKiB);
  home.file_of_size("Desktop/b.bin", 300 * kKiB);
  home.file_of_size("Documents/c.bin", 200 * kKiB);
  home.file_of_size("Documents/small.bin", 96 * kKiB);
  auto r = scan();
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> names;
  for (const auto& f : r->large_files.items) names.push_back(f.name);
  // b.bin leads with 300 KiB; a.bin and c.bin tie at 200 KiB and must come in the order Downloads,
  // Documents. small.bin has 96 KiB, under the limit of 100, so the total is 300 + 200 + 200 = 700
  // KiB.
  EXPECT_EQ(names, (std::vector<std::string>{"b.bin", "a.bin", "c.bin"}));
  EXPECT_EQ(r->large_files.size, 700 * kKiB);
}

TEST_F(ScanRun, KeepListIsApplied) {
  home.file_of_size("Library/Caches/AppA/blob", 8192);
  home.file_of_size("Library/Caches/AppB/blob", 4096);
  home.sparse_file("Library/Application Support/Code/User/globalStorage/state.vscdb", 3ULL << 30);
  // The kept path ends in a slash on purpose: it must still match the AppA folder. Of the 8192 +
  // 4096 bytes in the caches only AppB's 4096 remain, in the item and in the category.
  auto r = scan(false, false, {home.path("Library/Caches/AppA/")});
  ASSERT_TRUE(r.ok()) << r.error();
  const auto* caches = find(r->system_junk, "User Caches");
  ASSERT_TRUE(caches);
  ASSERT_EQ(caches->sub_items.size(), 1u);
  EXPECT_EQ(caches->sub_items[0].name, "AppB");
  EXPECT_EQ(caches->size, 4096u);
  EXPECT_FALSE(find(r->system_junk, "Oversized Editor History"));  // no parts: left out
  EXPECT_EQ(r->system_junk.size, 4096u);
}

TEST_F(ScanRun, ACancelPassesEveryStepAndRejects) {
  // The handler runs while the scan is under way, so the cancel lands between two steps. The
  // remaining steps are still announced, which is why all 24 texts are expected although the run
  // ends in an error.
  recorder->on_event = [this](const platform::headless::Event& e) {
    if (e.name == "scan-status" && base::parse_json(e.payload) == "Scanning IDE & Editor Caches...")
      app.cancels->cancel();
  };
  auto r = scan(false, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_EQ(statuses(), steps(24));
  EXPECT_FALSE(app.prescan->user_busy);
}

TEST_F(ScanRun, ACancelFromAProgressEventStopsTheWalks) {
  for (int i = 0; i < 50; ++i) home.file_of_size("Library/Caches/App" + std::to_string(i) + "/blob", 4096);
  // Progress events are held back by time, and a scan this small could end before one is due. With
  // the stepping clock time moves on at each reading, so the handler gets its event.
  testsupport::install_stepping_clock();
  bool seen = false;
  recorder->on_event = [&](const platform::headless::Event& e) {
    if (e.name == "scan-progress") {
      seen = true;
      app.cancels->cancel();
    }
  };
  auto r = scan(false, false);
  // Checked first, to tell a run that sent no progress at all from one that ignored the cancel.
  EXPECT_TRUE(seen);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_EQ(statuses(), steps(23));
  EXPECT_FALSE(app.prescan->user_busy);
}

TEST_F(ScanRun, ALeftOverCancelDoesNotReachTheNextRun) {
  // This cancel comes before scan() calls begin(), so it belongs to no run and must leave the next
  // one alone.
  app.cancels->cancel();
  auto r = scan();
  EXPECT_TRUE(r.ok()) << r.error();
}

TEST_F(ScanRun, HoldsTheBusyFlagForTheWholeRun) {
  std::vector<bool> busy;
  recorder->on_event = [&](const platform::headless::Event& e) {
    if (e.name == "scan-status") busy.push_back(app.prescan->user_busy);
  };
  ASSERT_TRUE(scan().ok());
  // One comparison covers two things: the handler saw 24 announcements, and the flag was set at
  // each of them.
  EXPECT_EQ(busy, std::vector<bool>(24, true));
  EXPECT_FALSE(app.prescan->user_busy);

  // Without a registered index the run goes on all the same.
  recorder->on_event = nullptr;
  app.prescan.reset();
  EXPECT_TRUE(scan().ok());
}

TEST_F(ScanRun, AnAbnormalEndClearsTheBusyFlag) {
  // The exception leaves the handler, passes through the scan and reaches the caller. The busy
  // flag has to be cleared on that way out as well, not only on a normal return.
  recorder->on_event = [](const platform::headless::Event& e) {
    if (e.name == "scan-status" && base::parse_json(e.payload) == "Reviewing Downloads...")
      throw std::runtime_error("window gone");
  };
  EXPECT_THROW((void)scan(), std::runtime_error);
  EXPECT_FALSE(app.prescan->user_busy);
}

TEST_F(ScanRun, NoHomeRejectsBeforeAnything) {
  // Unsets HOME until the end of the test. The check comes ahead of the first announcement, so no
  // event is recorded and the busy flag is not left set.
  support::ScopedEnv no_home("HOME", std::nullopt);
  auto r = scan();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not find HOME directory");
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_FALSE(app.prescan->user_busy);
}

TEST_F(ScanRun, BadEntriesNeverFailTheScan) {
  const std::string caches = home.path("Library/Caches");
  home.file_of_size(std::string("Library/Caches/") + support::kNonUtf8Name, 4096);
  home.file_of_size("Library/Caches/Shut/blob", 4096);
  chmod(home.path("Library/Caches/Shut").c_str(), 0);
  std::string deep = "Library/Caches/Deep";
  for (int i = 0; i < 30; ++i) deep += "/d";
  home.file_of_size(deep + "/f", 4096);
  // Links to the folder itself and to its parent make a cycle. A walk that followed them would
  // count the caches again and again.
  home.symlink("Library/Caches/Loop/self", ".");
  home.symlink("Library/Caches/Loop/up", "..");
  auto r = scan(false, true);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto* item = find(r->system_junk, "User Caches");
  ASSERT_TRUE(item);
  // Root reads the shut folder; the deep file lies past the depth limit.
  EXPECT_EQ(item->size, 8192u);
  const std::string json = base::dump_json(scan::to_json(*r));
  // These three bytes are U+FFFD, the replacement character, in UTF-8. JSON text must be valid
  // Unicode, so the undecodable file name has to appear with replacements instead of making the
  // dump fail.
  EXPECT_NE(json.find("\xEF\xBF\xBD"), std::string::npos);
}

// The dispatcher's row: async, arguments in table order, errors passed on.
struct Answer {
  bool ok = false;
  std::string text;
};

TEST_F(ScanRun, StartScanCommand) {
  // Sends one command and waits for its answer. The callback may run on another thread, hence the
  // lock around the answer. If none arrives, the caller gets a failed Answer reading "no answer",
  // not an empty optional.
  auto call = [&](base::Json args) {
    std::mutex mu;
    std::optional<Answer> got;
    EXPECT_TRUE(commands::dispatch_command(app, "start_scan", args, [&](bool ok, const std::string& out) {
      std::lock_guard<std::mutex> lock(mu);
      got = Answer{ok, out};
    }));
    // Has to come before the return: the callback holds references to mu and got, which end with
    // this call.
    commands::wait_for_tasks();
    std::lock_guard<std::mutex> lock(mu);
    return got.value_or(Answer{false, "no answer"});
  };
  // Both bad calls must be turned down with a text naming the argument at fault, one for being
  // absent and one for being a string where a boolean belongs. Neither may get as far as starting
  // a scan.
  auto missing = call({{"skipNodeModules", false}, {"scanSnapshots", false}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("keepPaths"), std::string::npos) << missing.text;
  auto wrong = call({{"skipNodeModules", "yes"}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_NE(wrong.text.find("skipNodeModules"), std::string::npos) << wrong.text;
  EXPECT_TRUE(recorder->events_named("scan-status").empty()) << "no scan ran";

  auto ok = call({{"skipNodeModules", false}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}});
  ASSERT_TRUE(ok.ok) << ok.text;
  auto j = base::parse_json(ok.text);
  EXPECT_EQ(j.size(), 25u);

  support::ScopedEnv no_home("HOME", std::nullopt);
  auto rejected = call({{"skipNodeModules", false}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}});
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(rejected.text, "Could not find HOME directory");
}

TEST_F(ScanRun, CancelScanCommandStopsARunningScan) {
  std::atomic<bool> cancelled_sent{false};
  recorder->on_event = [&](const platform::headless::Event& e) {
    if (e.name == "scan-status" && base::parse_json(e.payload) == "Finding duplicate files..." &&
        !cancelled_sent.exchange(true))
      commands::dispatch_command(app, "cancel_scan", base::Json::object(), [](bool, const std::string&) {});
  };
  std::optional<Answer> got;
  commands::dispatch_command(app, "start_scan",
                             {{"skipNodeModules", true}, {"scanSnapshots", true}, {"keepPaths", {"/x"}}},
                             [&](bool ok, const std::string& out) { got = Answer{ok, out}; });
  // The start command returns before its scan is over. Only after this wait may got and the
  // recorded events be read.
  commands::wait_for_tasks();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->text, "cancelled");
  EXPECT_EQ(statuses(), steps(24));
}

// The headless driver, as the page would call it, over a fixture home.
TEST_F(ScanRun, HeadlessDriverAnswersWithAllKeys) {
  home.file_of_size("Library/Caches/AppA/blob", 8192);
  home.file_of_size("Downloads/big.iso", 150ULL << 20);
  // The driver is a program of its own and gets its home through the environment, so overrides
  // made in this process do not reach it. Answers are looked up by the request's id, here 1.
  auto run = support::run_headless(
      {support::request(1, "start_scan",
                        {{"skipNodeModules", false}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}})},
      {"HOME=" + home.home()});
  ASSERT_TRUE(run.exited_ok) << run.err;
  ASSERT_TRUE(run.answers.count(1));
  const base::Json& answer = run.answers.at(1);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  std::vector<std::string> keys;
  for (const auto& [k, v] : answer["ok"].items()) keys.push_back(k);
  EXPECT_EQ(keys, kKeys);
  EXPECT_EQ(run.event_payload_texts("scan-status"), steps(23));
  EXPECT_EQ(answer["ok"]["largeFiles"]["size"], 150ULL << 20);
  EXPECT_EQ(answer["ok"]["systemJunk"]["items"][0]["categoryName"], "User Caches");
}

// The steps run side by side and the walks on several threads; what each
// step finds must not depend on how many threads either had, and the
// progress the page sees still only grows.
TEST_F(ScanRun, TheResultDoesNotDependOnHowManyThreadsTheStepsHave) {
  const int64_t old = base::unix_now() - 400 * 86400;
  for (int i = 0; i < 12; ++i) home.file_of_size("Library/Caches/App" + std::to_string(i) + "/blob", 4096 * (i + 1));
  home.file_of_size("Library/Logs/app.log", 8192);
  home.file_of_size(".npm/_cacache/index", 4096);
  home.file_of_size(".gradle/caches/modules-2/files-2.1/a.jar", 16384);
  home.file_of_size(".cache/pip/http/blob", 8192);
  home.file_of_size(".local/share/Trash/files/gone.txt", 4096);
  home.file_of_size("Downloads/big.iso", 150 * kKiB);
  // Between the two limits: 60 KiB is enough for an old file (50) but not for a large one (100).
  // big.iso is the reverse case, large but new, so the old files list holds exactly one item.
  home.file_of_size("Downloads/old.dmg", 60 * kKiB);
  home.set_times("Downloads/old.dmg", old, old);
  for (const char* d : {"Documents/a/copy.bin", "Desktop/copy.bin"}) home.file_of_size(d, 11ULL << 20);
  const std::string project = "Development/web";
  home.file(project + "/package.json", "{}");
  home.file_of_size(project + "/node_modules/pkg/lib.js", 8192);
  home.file_of_size(project + "/dist/bundle.js", 8192);
  // Files just written carry the present time, which would make the project look in use. Setting
  // them back 400 days lets the idle project step report it.
  for (const char* f : {"/package.json", "/node_modules/pkg/lib.js", "/dist/bundle.js"})
    home.set_mtime(project + f, old);

  // What the size index knows only orders the measuring.
  prescan::CachedDir large;
  // The index claims 1 GiB for a folder whose only file has 16 KiB, which moves it in the
  // measuring order without being its true size.
  large.sz = 1ULL << 30;
  app.prescan->insert(base::lossy_utf8(home.path(".gradle/caches")), large);

  std::string one_by_one;
  // The first pair, one thread for each, produces the reference text; the other five must
  // reproduce it byte for byte, including the order of items.
  for (auto [threads, walk_threads] : {std::pair{1u, 1u}, {2u, 1u}, {6u, 1u}, {1u, 8u}, {2u, 8u}, {6u, 8u}}) {
    SCOPED_TRACE(std::to_string(threads) + " step threads, " + std::to_string(walk_threads) + " walk threads");
    steps::set_scan_step_threads(threads);
    scan::set_walk_threads(walk_threads);
    recorder->clear();
    testsupport::install_stepping_clock();  // every notification emits
    auto r = scan(false, true);
    // All three overrides are undone before the ASSERT below, since a failure there leaves the
    // test at once and would hand them to later tests.
    base::reset_clock();
    steps::set_scan_step_threads(0);
    scan::set_walk_threads(0);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(statuses(), steps(24));
    uint64_t last = 0;
    size_t events = 0;
    for (const auto& e : recorder->events_named("scan-progress")) {
      const uint64_t bytes = base::parse_json(e.payload)["bytesScanned"].get<uint64_t>();
      // Equal values are allowed, a drop is not. Steps that run side by side add to the same
      // count, so an event sent out of turn would show up here.
      EXPECT_GE(bytes, last);
      last = bytes;
      ++events;
    }
    EXPECT_GT(events, 0u);
    const std::string text = base::dump_json(scan::to_json(*r));
    if (one_by_one.empty()) {
      one_by_one = text;
      EXPECT_NE(text.find("User Caches"), std::string::npos);
      EXPECT_NE(text.find("big.iso"), std::string::npos);
      EXPECT_EQ(r->old_files.items.size(), 1u);
      EXPECT_FALSE(r->duplicates.items.empty());
      EXPECT_NE(text.find("node_modules"), std::string::npos);
    } else {
      EXPECT_EQ(text, one_by_one);
    }
  }
}

// The projects of each root are looked at as soon as that root is searched;
// their findings keep the order of one pass over every project: largest
// first, equal sizes in project order (the roots in search order).
TEST_F(ScanRun, ProjectsFoundRootByRootKeepTheOrderOfOnePass) {
  const int64_t old = base::unix_now() - 400 * 86400;
  int n = 0;
  for (const char* root : {"Desktop", "Documents/work", "Projects", "Development"})
    for (const char* name : {"a", "b"}) {
      const std::string project = std::string(root) + "/" + name;
      // n runs from 0 to 7, so projects 0, 3 and 6 get 16384 bytes and the other five 8192. Those
      // three are Desktop/a, Documents/work/b and Development/a, which spreads the ties over
      // several roots.
      const uint64_t bytes = 8192 * (n++ % 3 == 0 ? 2 : 1);  // some sizes alike across roots
      home.file(project + "/package.json", "{}");
      home.file_of_size(project + "/node_modules/pkg/lib.js", bytes);
      home.file_of_size(project + "/dist/bundle.js", bytes);
      for (const char* f : {"/package.json", "/node_modules/pkg/lib.js", "/dist/bundle.js"})
        home.set_mtime(project + f, old);
    }
  auto r = scan(false, false);
  ASSERT_TRUE(r.ok()) << r.error();

  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  std::vector<std::string> found;
  // Builds the reference: all roots are searched first, into one list, and each finder then runs
  // once over the whole of it. Four roots with two projects each make 8.
  for (const auto& root : projects::project_scan_roots(home.home(), {}))
    projects::collect_project_dirs(root, 0, state, found, nullptr);
  ASSERT_EQ(found.size(), 8u);
  auto items = [](const scan::CategoryData& block) {
    std::vector<std::pair<std::string, uint64_t>> out;
    // Paths and sizes are paired in list order, so comparing two of these lists also compares how
    // ties were ordered.
    for (const auto& item : block.items) out.emplace_back(item.path, item.size);
    return out;
  };
  const auto idle = idle_deps::scan_idle_projects(found, static_cast<uint64_t>(base::unix_now()), state);
  const auto built = build_artifacts::scan_build_artifacts(found, home.home(), state,
                                                           build_artifacts::guard_for_home(home.home(), {}));
  EXPECT_EQ(items(r->project_deps), items(idle));
  EXPECT_EQ(r->project_deps.size, idle.size);
  EXPECT_EQ(items(r->build_artifacts), items(built));
  EXPECT_EQ(r->build_artifacts.size, built.size);
  EXPECT_EQ(r->build_artifacts.items.size(), 8u);
}

// A step that waits on a program waits on a thread of its own: while the
// Docker client is held, every step before Docker's turn still runs to its
// end, with one step thread or two.
TEST_F(ScanRun, TheOtherStepsRunToTheirEndWhileTheDockerClientIsHeld) {
  home.file_of_size("Library/Caches/AppA/blob", 8192);
  home.file_of_size("Downloads/big.iso", 150 * kKiB);
  support::ScopedEnv engine("DOCKER_HOST", "unix:///nonexistent/docker.sock");
  docker_data::set_locations_for_test({tools.bin_dir() + "/docker"});
  const std::string gate = tools.bin_dir() + "/gate";
  tools.add_script("docker",
                   "while [ ! -e \"$TOOL_DIR/gate\" ]; do /bin/sleep 0.01; done\n"
                   "case \"$1\" in\n"
                   "  system) echo '{\"Type\":\"Build Cache\",\"Reclaimable\":\"2GB (100%)\"}';;\n"
                   "  images) echo '{\"Size\":\"5MB\"}';;\n"
                   "esac\n");
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(threads) + " step threads");
    steps::set_scan_step_threads(threads);
    ::unlink(gate.c_str());
    const size_t calls_before = tools.calls("docker").size();
    std::optional<bool> held_meanwhile;
    recorder->on_event = [&](const platform::headless::Event& e) {
      if (e.name != "scan-status" || base::parse_json(e.payload) != "Checking Docker...") return;
      // Every step announced before Docker has ended: the client must have
      // been started by now (it may still be on its way to its log line).
      bool called = false;
      // Waits up to 3000 times 10 ms, about 30 seconds, for the client's log line.
      for (int i = 0; i < 3000 && !called; ++i) {
        called = tools.calls("docker").size() > calls_before;
        if (!called) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      held_meanwhile = called;
      // Opened whether or not the call was seen: the client would otherwise hang, and the scan
      // with it.
      support::write_file(gate, "");
    };
    auto r = scan(false, false);
    // The handler refers to variables of this loop pass, so it must not outlive them.
    recorder->on_event = nullptr;
    ASSERT_TRUE(r.ok()) << r.error();
    // An empty optional would mean that Docker was never announced, false that the client had not
    // started by then. Only true shows that it ran beside the other steps.
    EXPECT_EQ(held_meanwhile, std::optional<bool>(true)) << "the client waited for a step thread";
    EXPECT_EQ(r->docker_data.items.size(), 2u);
    EXPECT_EQ(r->large_files.items.size(), 1u);
    EXPECT_NE(find(r->system_junk, "User Caches"), nullptr);
  }
  steps::set_scan_step_threads(0);
  docker_data::set_locations_for_test({});
}

TEST(ScanRunSteps, SystemJunkSizeLeavesOutReportOnlyItems) {
  support::FakeHome h;
  h.file_of_size("Library/Caches/com.app/blob", 8192);
  // An editor history whose write-ahead file alone is over the limit.
  h.sparse_file("Library/Application Support/Cursor/User/globalStorage/state.vscdb-wal", 3ull << 30);
  scan::ScanState state(std::make_shared<scan::ScanControl>(), "scan-progress");
  // Calls the one step directly, without the run around it, so the size rule is tested where the
  // category is put together.
  auto data = app::scan_system_junk(h.home(), state, false);
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[0].category_name, "User Caches");
  EXPECT_EQ(data.items[1].category_name, "Oversized Editor History");
  EXPECT_EQ(data.items[1].reclaim, scan::Reclaim::ReportOnly);
  EXPECT_EQ(data.size, 8192u);
}

// Every path the scan offers, at any depth of its answer.
void offered_paths(const base::Json& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      // Empty paths are passed over, as they name nothing that could be cleaned. The value is
      // still descended into afterwards; for a string that ends at once, being neither object nor
      // array.
      if (k == "path" && v.is_string() && !v.get<std::string>().empty()) out.push_back(v.get<std::string>());
      offered_paths(v, out);
    }
  } else if (j.is_array()) {
    for (const auto& v : j) offered_paths(v, out);
  }
}

// A project folder and a cache folder linked to a place outside the home
// folder: the scan walks neither (the clean would refuse all it found there),
// and what lies inside the home folder is still found and can be cleaned.
TEST_F(ScanRun, FoldersLinkedOutsideTheHomeAreNotScanned) {
  const int64_t old = base::unix_now() - 400 * 86400;
  // Beside the home folder in the same temporary tree, so it is outside the home yet goes away
  // with the fixture.
  const std::string away = home.root() + "/other-disk";
  for (const std::string& base : {away + "/Projects/app", home.home() + "/Development/web"}) {
    home.file(base + "/package.json", "{}");
    home.file(base + "/index.js", "x");
    home.file_of_size(base + "/node_modules/pkg/lib.js", 8192);
    for (const char* f : {"/package.json", "/index.js", "/node_modules/pkg/lib.js"}) home.set_mtime(base + f, old);
  }
  home.file_of_size(away + "/cache/pip/http/blob", 8192);
  home.symlink("Projects", away + "/Projects");
  home.symlink(".cache", away + "/cache");
  home.file_of_size("Library/Caches/App/blob", 4096);
  home.file_of_size(away + "/app-cache/blob", 8192);
  home.symlink("Library/Caches/Linked", away + "/app-cache");

  auto r = scan(false, false);
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> paths;
  offered_paths(scan::to_json(*r), paths);
  for (const auto& p : paths) EXPECT_EQ(p.find(away), std::string::npos) << p;
  for (const auto& p : paths) {
    // A path that runs through a link still begins with the home folder and would pass the check
    // above. These look for the link names themselves.
    EXPECT_FALSE(base::starts_with(p, home.home() + "/Library/Caches/Linked")) << p;
    EXPECT_FALSE(base::starts_with(p, home.home() + "/Projects")) << p;
    EXPECT_FALSE(base::starts_with(p, home.home() + "/.cache")) << p;
  }
  EXPECT_FALSE(find(r->ai_junk, "Pip Cache (Unix)"));
  ASSERT_EQ(r->project_deps.items.size(), 1u);
  EXPECT_EQ(r->project_deps.items[0].path, home.home() + "/Development/web");
  ASSERT_TRUE(find(r->system_junk, "User Caches"));

  // Nothing offered is refused by the clean as lying outside the home.
  auto cleaned = app::clean_files(app, paths, std::nullopt, true, {});
  ASSERT_TRUE(cleaned.ok());
  for (const auto& e : cleaned->errors) EXPECT_NE(e.error, app::kOutsideText) << e.path;
  EXPECT_FALSE(support::exists(home.home() + "/Development/web/node_modules"));
  EXPECT_TRUE(support::exists(away + "/Projects/app/node_modules/pkg/lib.js"));
  EXPECT_TRUE(support::exists(away + "/cache/pip/http/blob"));
  EXPECT_TRUE(support::exists(away + "/app-cache/blob"));
}

}  // namespace
