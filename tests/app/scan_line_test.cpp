// start_scan requests that arrive together: one scan walks at a time, the
// others wait in line without a thread of their own, and each gets its own
// answer and its own cancel.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/commands.h"
#include "app/prescan.h"
#include "app/scan_run.h"
#include "base/clock.h"
#include "base/json.h"
#include "finders/docker_data.h"
#include "platform/headless/headless.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/moving_clock.h"

namespace {

size_t thread_count() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Waits for a flag the test thread sets, bounded so a fault fails instead of hanging.
void wait_for(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

const base::Json kArgs = {{"skipNodeModules", false}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}};

class ScanLine : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.isolate();
    recorder = platform::headless::install();
    app.prescan = std::make_shared<prescan::PrescanState>();
    for (int i = 0; i < 20; ++i) home.file_of_size("Library/Caches/App" + std::to_string(i) + "/blob", 4096);
    home.file_of_size("Documents/report.pdf", 8192);
  }

  // Dispatches `n` scans at once; the first scan to announce its build
  // output step holds there until all are dispatched, then runs
  // `while_held`. By then the everyday folders' listing and the duplicate
  // search, which start threads of their own for a while, have ended.
  void scan_together(int n, const std::function<void()>& while_held) {
    std::atomic<bool> dispatched{false}, held{false};
    recorder->on_event = [&](const platform::headless::Event& e) {
      if (e.name != "scan-status") return;
      const std::string text = base::parse_json(e.payload);
      {
        std::lock_guard<std::mutex> lock(mu);
        statuses.push_back(text);
      }
      if (text == "Scanning build output..." && !held.exchange(true)) {
        wait_for(dispatched);
        while_held();
      }
    };
    for (int i = 0; i < n; ++i)
      commands::dispatch_command(app, "start_scan", kArgs, [this, i](bool ok, const std::string& out) {
        std::lock_guard<std::mutex> lock(mu);
        answers[i] = {ok, out};
      });
    dispatched = true;
    commands::wait_for_tasks();
    recorder->on_event = nullptr;
  }

  support::FakeHome home;
  support::FakeTools tools;
  std::shared_ptr<platform::headless::Recorder> recorder;
  app::App app;
  std::mutex mu;
  std::vector<std::string> statuses;
  std::map<int, std::pair<bool, std::string>> answers;
};

std::vector<std::string> runs_of_steps(int runs) {
  std::vector<std::string> out;
  const std::vector<std::string> one = app::scan_step_texts(false);
  for (int r = 0; r < runs; ++r) out.insert(out.end(), one.begin(), one.end());
  return out;
}

TEST_F(ScanLine, ScansThatArriveTogetherWalkOneAfterAnother) {
  size_t alone = 0, together = 0;
  scan_together(1, [&] { alone = thread_count(); });
  statuses.clear();
  answers.clear();

  constexpr int kScans = 16;
  scan_together(kScans, [&] { together = thread_count(); });
  // Those waiting hold no thread: as many threads as one scan alone, give or
  // take a thread of the earlier run still on its way out (side by side,
  // each scan would add several).
  EXPECT_LE(together, alone + 3) << "one scan: " << alone;
  // Each scan's steps come whole, never mixed with another's.
  EXPECT_EQ(statuses, runs_of_steps(kScans));
  ASSERT_EQ(answers.size(), size_t{kScans});
  for (const auto& [i, a] : answers) {
    ASSERT_TRUE(a.first) << i << ": " << a.second;
    EXPECT_EQ(base::parse_json(a.second).size(), 25u) << i;
  }
  EXPECT_FALSE(app.prescan->user_busy);
}

TEST_F(ScanLine, ACancelReachesTheRunningScanAndThoseWaitingButNoLaterOne) {
  scan_together(3, [&] {
    commands::dispatch_command(app, "cancel_scan", base::Json::object(), [](bool, const std::string&) {});
    // Asked after the cancel: its own token, untouched by it.
    commands::dispatch_command(app, "start_scan", kArgs, [this](bool ok, const std::string& out) {
      std::lock_guard<std::mutex> lock(mu);
      answers[3] = {ok, out};
    });
  });
  ASSERT_EQ(answers.size(), 4u);
  for (int i : {0, 1, 2}) EXPECT_EQ(answers[i], (std::pair<bool, std::string>{false, "cancelled"})) << i;
  EXPECT_TRUE(answers[3].first) << answers[3].second;
  // The two that were cancelled while waiting walked nothing and announced nothing.
  EXPECT_EQ(statuses, runs_of_steps(2));
  EXPECT_FALSE(app.prescan->user_busy);
}

// A cancel ends the tools the scan waits on, with their process groups, so
// the next scan starts at once instead of after the tool's limit: here the
// clock stands still, and no limit ever passes.
TEST_F(ScanLine, ACancelEndsTheScansToolsAndFreesTheLine) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);  // the tool's orphaned child comes here, to be reaped
  auto clock = base::install_fake_clock();
  support::ScopedEnv engine("DOCKER_HOST", "unix:///nonexistent/docker.sock");
  docker_data::set_locations_for_test({tools.bin_dir() + "/docker"});
  tools.add_script("docker",
                   "/bin/sleep infinity &\n"
                   "echo $! > \"$TOOL_DIR/grandchild.pid\"\n"
                   "echo $$ > \"$TOOL_DIR/child.pid\"\n"
                   "exec /bin/sleep infinity");
  auto answered = [&](int i) {
    return [this, i](bool ok, const std::string& out) {
      std::lock_guard<std::mutex> lock(mu);
      answers[i] = {ok, out};
    };
  };
  commands::dispatch_command(app, "start_scan", kArgs, answered(0));
  std::atomic<bool> in_place{false};
  for (int i = 0; i < 3000 && !(in_place = support::children_all_run({"sleep"})); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(in_place) << "the hanging client never started";
  // The next scan's client answers at once.
  tools.add_script("docker",
                   "case \"$1\" in\n"
                   "  system) echo '{\"Type\":\"Build Cache\",\"Reclaimable\":\"2GB (100%)\"}';;\n"
                   "  images) echo '{\"Size\":\"5MB\"}';;\n"
                   "esac\n");
  commands::dispatch_command(app, "cancel_scan", base::Json::object(), [](bool, const std::string&) {});
  commands::dispatch_command(app, "start_scan", kArgs, answered(1));
  auto both = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return answers.size() == 2;
  };
  for (int i = 0; i < 3000 && !both(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool freed = both();
  if (!freed) clock->advance(std::chrono::hours(1));  // the limit frees it, and the test ends
  commands::wait_for_tasks();
  EXPECT_TRUE(freed) << "the next scan waited for the cancelled scan's tool";
  EXPECT_EQ(answers[0], (std::pair<bool, std::string>{false, "cancelled"}));
  ASSERT_TRUE(answers[1].first) << answers[1].second;
  EXPECT_EQ(base::parse_json(answers[1].second)["dockerData"]["items"].size(), 2u);

  // The cancelled client's whole group is gone: the client reaped by the
  // runner, what it started killed with it.
  const pid_t child = std::stoi(support::read_text(tools.bin_dir() + "/child.pid"));
  const pid_t grandchild = std::stoi(support::read_text(tools.bin_dir() + "/grandchild.pid"));
  int st = 0;
  ASSERT_EQ(waitpid(grandchild, &st, 0), grandchild);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
  errno = 0;
  EXPECT_EQ(::kill(-child, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  base::reset_clock();
  docker_data::set_locations_for_test({});
}

TEST_F(ScanLine, ABadRequestIsAnsweredAtOnceWithoutWaiting) {
  std::optional<std::pair<bool, std::string>> bad;
  scan_together(1, [&] {
    commands::dispatch_command(app, "start_scan", {{"skipNodeModules", false}, {"scanSnapshots", false}},
                               [&](bool ok, const std::string& out) { bad = {ok, out}; });
    ASSERT_TRUE(bad.has_value()) << "answered while the other scan still runs";
    EXPECT_FALSE(bad->first);
    EXPECT_NE(bad->second.find("keepPaths"), std::string::npos) << bad->second;
  });
  EXPECT_EQ(statuses, runs_of_steps(1));
}

}  // namespace
