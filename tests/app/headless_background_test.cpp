// The headless driver with its background threads on: the index thread runs
// at nice 19 in the idle I/O class and writes the cache file after a burst.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "base/tool_runner.h"
#include "support/fixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Only a hang takes this long; a working driver is done in well under a second.
constexpr auto kGenerous = 120s;

std::string thread_id_named(pid_t pid, const std::string& name) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (support::read_text(dir + "/" + e->d_name + "/comm") == name + "\n") found = e->d_name;
  }
  closedir(d);
  return found;
}

TEST(HeadlessBackground, IndexThreadIsBackgroundAndWritesTheCache) {
  support::FakeHome h;
  h.file_of_size("Documents/report.pdf", 8192);
  h.file_of_size("Library/Caches/blob", 4096);
  const std::string data = h.root() + "/data";

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (base::starts_with(kv, "HOME=") || base::starts_with(kv, "XDG_DATA_HOME=") ||
        base::starts_with(kv, "TOLVA_HEADLESS_"))
      continue;
    env_text.push_back(kv);
  }
  env_text.push_back("HOME=" + h.home());
  env_text.push_back("XDG_DATA_HOME=" + data);
  env_text.push_back("TOLVA_HEADLESS_BACKGROUND=1");
  env_text.push_back("TOLVA_HEADLESS_INDEX_DELAY_MS=0");
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string bin = TOLVA_HEADLESS_BIN;
  char* argv[] = {bin.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);

  // Waits for the evidence itself: an idle-class thread at nice 19 on a
  // loaded machine may take many seconds to get its first burst done, and
  // the monitor thread is started (and named) after the index thread.
  const std::string cache = data + "/com.tolva.app/prescan_cache.json";
  std::string tid, monitor_tid;
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (std::chrono::steady_clock::now() < deadline) {
    if (tid.empty()) tid = thread_id_named(pid, "prescan-index");
    if (monitor_tid.empty()) monitor_tid = thread_id_named(pid, "disk-monitor");
    if (!tid.empty() && !monitor_tid.empty() && support::exists(cache)) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(tid.empty()) << "no thread named prescan-index";
  EXPECT_TRUE(support::exists(cache)) << "no cache file after the first burst";
  EXPECT_NE(support::read_text(cache).find(h.home() + "/Documents"), std::string::npos);
  EXPECT_FALSE(monitor_tid.empty()) << "no thread named disk-monitor";

  base::ToolRun ps = base::run_tool("ps", {"-L", "-o", "tid,ni,cls,comm", "-p", std::to_string(pid)});
  ASSERT_TRUE(ps.success()) << ps.err;
  bool seen = false;
  for (const auto& line : base::split_lines(ps.out)) {
    std::istringstream row(line);
    std::string t, ni, cls, comm;
    row >> t >> ni >> cls >> comm;
    if (t != tid) continue;
    seen = true;
    EXPECT_EQ(ni, "19") << line;
    EXPECT_EQ(comm, "prescan-index") << line;
  }
  EXPECT_TRUE(seen) << ps.out;
  base::ToolRun io = base::run_tool("ionice", {"-p", tid});
  ASSERT_TRUE(io.success()) << io.err;
  EXPECT_EQ(base::trim(io.out), "idle");

  close(in[1]);  // end of input: the driver exits
  int status = 0;
  const auto exit_deadline = std::chrono::steady_clock::now() + kGenerous;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() >= exit_deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the driver did not exit at end of input";
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
