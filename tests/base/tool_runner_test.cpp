#include "base/tool_runner.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "support/fake_tools.h"
#include "support/moving_clock.h"

namespace {

using namespace std::chrono_literals;

// No child of the test process may be left unreaped.
void expect_no_children() {
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ToolRunner, CapturesArgumentsAndBothStreams) {
  support::FakeTools tools;
  tools.add("tmutil", "line one\nline two\n", 0, "a warning\n");
  auto r = base::run_tool("tmutil", {"listlocalsnapshots", "/", "with space", ""});
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "line one\nline two\n");
  EXPECT_EQ(r.err, "a warning\n");
  EXPECT_EQ(tools.calls("tmutil"), (support::Calls{{"listlocalsnapshots", "/", "with space", ""}}));
  expect_no_children();
}

TEST(ToolRunner, ReadsTwoMebibytesOnBothPipesAtOnce) {
  // A reader that drains one pipe after the other would deadlock here: the
  // child blocks on a full stderr while the reader waits on stdout.
  support::FakeTools tools;
  tools.add_script("chatty",
                   "(/usr/bin/yes out | /usr/bin/head -c 2097152) &\n"
                   "(/usr/bin/yes err | /usr/bin/head -c 2097152 >&2) &\n"
                   "wait");
  auto r = base::run_tool("chatty", {});
  ASSERT_TRUE(r.success()) << r.start_error;
  ASSERT_EQ(r.out.size(), 2097152u);
  ASSERT_EQ(r.err.size(), 2097152u);
  EXPECT_EQ(r.out.find_first_not_of("out\n"), std::string::npos);
  EXPECT_EQ(r.err.find_first_not_of("err\n"), std::string::npos);
  expect_no_children();
}

TEST(ToolRunner, MissingToolIsNotStarted) {
  support::FakeTools tools;
  tools.isolate();
  auto r = base::run_tool("xcode-select", {"-p"});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.start_error, "No such file or directory (os error 2)");
  EXPECT_FALSE(base::find_on_path("xcode-select").has_value());

  // A full path that does not exist, and a file that is not executable.
  EXPECT_FALSE(base::run_tool("/nonexistent/tool", {}).started);
  support::write_file(tools.bin_dir() + "/plain", "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(base::run_tool("plain", {}).started);
}

TEST(ToolRunner, ExitStatusAndSignalAreReported) {
  support::FakeTools tools;
  tools.add("diskutil", "partial\n", 3, "diskutil: failed\n");
  tools.add_script("crasher", "kill -SEGV $$");
  auto r = base::run_tool("diskutil", {"info", "/"});
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "partial\n");
  EXPECT_EQ(r.err, "diskutil: failed\n");

  auto c = base::run_tool("crasher", {});
  EXPECT_TRUE(c.started);
  EXPECT_FALSE(c.success());
  EXPECT_EQ(c.exit_code, -1);
  EXPECT_EQ(c.signal, SIGSEGV);
  expect_no_children();
}

TEST(ToolRunner, InputEnvironmentAndWorkingFolder) {
  support::FakeTools tools;
  support::TempDir work;
  tools.add_script("probe", "/bin/cat; echo \"[$EXTRA][${DROPPED-unset}]\"; /bin/pwd");
  support::ScopedEnv dropped("DROPPED", "present");
  base::ToolOptions o;
  o.input = "from stdin\n";
  o.env = {"EXTRA=added"};
  o.unset_env = {"DROPPED"};
  o.cwd = work.path();
  auto r = base::run_tool("probe", {}, o);
  ASSERT_TRUE(r.success()) << r.start_error;
  EXPECT_EQ(r.out, "from stdin\n[added][unset]\n" + work.path() + "\n");

  // Without input the child reads an empty standard input, never the test's.
  auto empty = base::run_tool("probe", {});
  EXPECT_EQ(empty.out.substr(0, 1), "[");
}

TEST(ToolRunner, InputIgnoredByAnExitingChildDoesNotKillTheCaller) {
  // Writing to a pipe whose reader has gone raises SIGPIPE; the runner must
  // take that as a closed input, not end the application.
  support::FakeTools tools;
  tools.add("early", "bye\n", 0);
  base::ToolOptions o;
  o.input = std::string(4 << 20, 'x');
  auto r = base::run_tool("early", {}, o);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "bye\n");
  expect_no_children();
}

TEST(ToolRunner, WithoutCaptureOnlyTheStatusIsRead) {
  support::FakeTools tools;
  tools.add("pgrep", "1234\n", 1);
  base::ToolOptions o;
  o.capture = false;
  auto r = base::run_tool("pgrep", {"-x", "Docker"}, o);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
}

class ToolRunnerTimeout : public testing::Test {
 protected:
  void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    base::reset_clock();
  }

  // A tool that starts a grandchild in its own process group, notes both
  // process ids, then hangs for `seconds` (both of them), or until killed.
  void add_hanging(support::FakeTools& tools, const std::string& seconds = "30") {
    tools.add_script("docker",
                     "/bin/sleep " + seconds + " &\n"
                     "echo $! > \"$TOOL_DIR/grandchild.pid\"\n"
                     "echo $$ > \"$TOOL_DIR/child.pid\"\n"
                     "echo started\n"
                     "exec /bin/sleep " + seconds);
  }

  // The clock may move once every child has exec'd its sleep: the fake
  // has then written its process ids and printed what it prints.
  static bool hanging_fakes_are_in_place() { return support::children_all_run({"sleep"}); }

  static pid_t read_pid(const std::string& path) {
    std::string s = support::read_text(path);
    return s.empty() ? -1 : static_cast<pid_t>(std::stol(s));
  }

  void expect_group_gone(const support::FakeTools& tools) {
    pid_t child = read_pid(tools.bin_dir() + "/child.pid");
    pid_t grandchild = read_pid(tools.bin_dir() + "/grandchild.pid");
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    // The child was reaped by the runner.
    errno = 0;
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The grandchild was killed with the group; orphaned, it came to this
    // process (a subreaper), which reaps it here.
    int st = 0;
    ASSERT_EQ(waitpid(grandchild, &st, 0), grandchild);
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGKILL);
    expect_no_children();
  }
};

TEST_F(ToolRunnerTimeout, KillsTheWholeGroupAndReapsIt) {
  support::FakeTools tools;
  support::MovingClock clock(hanging_fakes_are_in_place);
  add_hanging(tools);
  base::ToolOptions o;
  o.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto r = base::run_tool("docker", {"system", "df"}, o);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.out, "started\n");  // what came before the kill is kept
  EXPECT_LT(took, 25s);  // not the 30 s the hung child sleeps
  expect_group_gone(tools);
}

TEST_F(ToolRunnerTimeout, TheLimitIsMeasuredOnTheInjectableClock) {
  // Ten seconds of limit pass in no real time: the test moves the fake
  // clock once the tool has written its process ids (its call is logged
  // before that, so the log alone is too early on a loaded machine).
  auto fake = base::install_fake_clock();
  support::FakeTools tools;
  add_hanging(tools);
  std::thread mover([&] {
    for (int i = 0; i < 500 && (tools.calls("docker").empty() || !hanging_fakes_are_in_place()); ++i)
      std::this_thread::sleep_for(10ms);
    fake->advance(11s);
  });
  base::ToolOptions o;
  o.timeout = 10s;
  const auto start = std::chrono::steady_clock::now();
  auto r = base::run_tool("docker", {"ps"}, o);
  mover.join();
  EXPECT_TRUE(r.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);  // not the 10 s limit in real time
  expect_group_gone(tools);
}

TEST_F(ToolRunnerTimeout, ALeftoverHoldingThePipesDoesNotOutlastTheLimit) {
  // The tool exits at once with status 0, but leaves a process behind that
  // keeps its standard output open.
  support::FakeTools tools;
  tools.add_script("docker",
                   "/bin/sleep 30 &\n"
                   "echo $! > \"$TOOL_DIR/grandchild.pid\"\n"
                   "echo done");
  support::MovingClock clock(hanging_fakes_are_in_place);
  base::ToolOptions o;
  o.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto r = base::run_tool("docker", {"image", "prune"}, o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);  // not the 30 s the leftover sleeps
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "done\n");
  pid_t grandchild = read_pid(tools.bin_dir() + "/grandchild.pid");
  ASSERT_GT(grandchild, 0);
  int st = 0;
  ASSERT_EQ(waitpid(grandchild, &st, 0), grandchild);
  EXPECT_TRUE(WIFSIGNALED(st));
  expect_no_children();
}

TEST_F(ToolRunnerTimeout, AChildEndingInTimeIsNotKilled) {
  support::FakeTools tools;
  tools.add("docker", "[]\n", 0);
  base::ToolOptions o;
  o.timeout = 10s;
  auto r = base::run_tool("docker", {"ps"}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "[]\n");
}

// Without a chosen limit a run still ends: at the default limit for a hang,
// at the cap for a flood, and soon after the exit for a process that keeps
// the pipes open after the tool itself ended.
TEST_F(ToolRunnerTimeout, EveryRunHasALimitAndACap) {
  support::FakeTools tools;
  // Nothing here may depend on how fast the machine is: the hung tool hangs
  // until it is killed, and the clock passes the whole limit in one move
  // once it is in place.
  std::optional<support::MovingClock> clock;
  clock.emplace(hanging_fakes_are_in_place, base::kDefaultToolTimeout + 1s);
  add_hanging(tools, "infinity");
  auto hung = base::run_tool("docker", {"ps"});
  EXPECT_TRUE(hung.timed_out);
  EXPECT_FALSE(hung.completed());
  expect_group_gone(tools);

  // The floods must end by the cap, not by a limit: the clock stands still.
  clock.reset();
  (void)base::install_fake_clock();
  tools.add_script("docker", "exec /usr/bin/yes flood");
  auto flood = base::run_tool("docker", {"ps"});
  EXPECT_TRUE(flood.output_capped);
  EXPECT_FALSE(flood.success());
  EXPECT_EQ(flood.out.size(), base::kDefaultToolOutputCap);

  tools.add_script("docker", "exec /usr/bin/yes flood >&2");
  base::ToolOptions small;
  small.max_output = 1 << 20;
  auto errors = base::run_tool("docker", {"ps"}, small);
  EXPECT_TRUE(errors.output_capped);
  EXPECT_EQ(errors.err.size(), size_t{1} << 20);

  // The grace passes once the tool itself has gone and only its leftover
  // is there; the limit only with it, as the runner sees the exit first.
  clock.emplace(hanging_fakes_are_in_place);
  tools.add_script("docker",
                   "/bin/sleep infinity &\n"
                   "echo $! > \"$TOOL_DIR/grandchild.pid\"\n"
                   "echo done");
  auto lingering = base::run_tool("docker", {"ps"});
  EXPECT_TRUE(lingering.lingered);
  EXPECT_FALSE(lingering.completed());
  EXPECT_FALSE(lingering.timed_out);
  EXPECT_EQ(lingering.exit_code, 0);
  EXPECT_EQ(lingering.out, "done\n");
  clock.reset();
  pid_t grandchild = read_pid(tools.bin_dir() + "/grandchild.pid");
  ASSERT_GT(grandchild, 0);
  int st = 0;
  ASSERT_EQ(waitpid(grandchild, &st, 0), grandchild);
  EXPECT_TRUE(WIFSIGNALED(st));
  expect_no_children();
}

// A cancel ends a run at once, with its group, however far off its limit
// is: the flag given with the run, or the one its thread's scope holds.
TEST_F(ToolRunnerTimeout, ACancelEndsTheRunWithItsGroup) {
  auto fake = base::install_fake_clock();  // stands still: no limit passes
  support::FakeTools tools;
  for (bool scoped : {false, true}) {
    SCOPED_TRACE(scoped ? "the thread's scope" : "the run's own flag");
    add_hanging(tools, "infinity");
    std::atomic<bool> cancel{false}, ended{false};
    std::thread canceller([&] {
      while (!hanging_fakes_are_in_place()) std::this_thread::sleep_for(5ms);
      cancel = true;
      // Should the cancel not reach the run, the limit ends it, so the test
      // fails instead of hanging.
      for (int i = 0; i < 3000 && !ended; ++i) std::this_thread::sleep_for(10ms);
      if (!ended) fake->advance(2h);
    });
    base::ToolOptions o;
    o.timeout = 1h;
    std::optional<base::ToolCancelScope> scope;
    if (scoped) scope.emplace(&cancel);
    else o.cancel = &cancel;
    auto r = base::run_tool("docker", {"system", "df"}, o);
    ended = true;
    canceller.join();
    scope.reset();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(r.completed());
    EXPECT_EQ(r.out, "started\n");
    expect_group_gone(tools);
  }
  // Out of the scope the thread's runs are its own again.
  std::atomic<bool> set{true};
  {
    base::ToolCancelScope scope(&set);
    base::ToolCancelScope inner(nullptr);
    tools.add("docker", "[]\n");
    EXPECT_TRUE(base::run_tool("docker", {"ps"}).success());
  }
  EXPECT_TRUE(base::run_tool("docker", {"ps"}).success());
}

}  // namespace
