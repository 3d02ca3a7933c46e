// One clean_files call through the dispatcher that mixes every kind of path
// the page can send: plain files and folders, a Trash path, and the scheme
// paths of the git, Docker and simulator cleaners.
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"
#include "base/json.h"
#include "base/tool_runner.h"
#include "finders/docker_data.h"
#include "platform/headless/headless.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

const char* kUdid = "AAAAAAAA-1111-2222-3333-444444444444";

// A failed script is recorded with its text and stderr, but the test goes on, so the caller may
// get partial output.
std::string sh(const std::string& script) {
  base::ToolRun r = base::run_tool("sh", {"-c", script});
  EXPECT_TRUE(r.success()) << script << "\n" << r.err;
  return r.out;
}

TEST(MixedClean, EveryKindOfPathInOneCall) {
  support::FakeHome home;
  support::FakeTools tools;
  auto recorder = platform::headless::install();

  // The sizes differ so that bytes booked under the wrong total show up: this file is deleted
  // (16384), the folder below goes to the Trash (8192).
  const std::string cache_file = home.file_of_size("Library/Caches/app/blob", 16384);
  const std::string trash_dir = home.dir("Documents/old-project");
  home.file_of_size("Documents/old-project/data.bin", 8192);
  const std::string outside_marker = home.file("Documents/keep-me.txt", "still here");

  // A repository with a dead backup ref and a live branch.
  const std::string repo = home.dir("Projects/repo");
  // The identity is passed with -c so that the commit needs no git config, and the empty commit
  // gives the refs something to point at.
  sh("cd '" + repo + "' && git init -q -b main . && git -c user.name=T -c user.email=t@example.invalid commit -q "
     "--allow-empty -m one && git branch keep && git update-ref refs/original/refs/heads/main HEAD");
  // Taken before the clean, to compare with the branches left afterwards.
  const std::string branches = sh("cd '" + repo + "' && git for-each-ref --format='%(refname)' refs/heads");

  tools.add("docker", "Total reclaimed space: 2.5MB\n");
  docker_data::set_locations_for_test({tools.bin_dir() + "/docker"});
  tools.add("xcrun");

  const std::string gitrefs = "gitrefs://" + repo;
  const std::string simctl = std::string("simctl://") + kUdid;
  base::Json args = {
      {"paths", {cache_file, trash_dir, gitrefs, "docker://builder", simctl}},
      {"trashPaths", {trash_dir}},
      {"ignoreSystemWriteFailures", false},
      {"keepPaths", base::Json::array()},
  };
  app::App app;
  bool answered = false, ok = false;
  std::string out;
  // The reply is written into these locals by reference, so the tasks must be waited for before
  // anything is read.
  ASSERT_TRUE(commands::dispatch_command(app, "clean_files", args, [&](bool k, const std::string& o) {
    answered = true;
    ok = k;
    out = o;
  }));
  commands::wait_for_tasks();
  // Put back before the ASSERTs below, which leave the test when they fail.
  docker_data::set_locations_for_test({});
  ASSERT_TRUE(answered);
  ASSERT_TRUE(ok) << out;

  base::Json result = base::parse_json(out);
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["errors"], base::Json::array()) << out;
  EXPECT_EQ(result["untouchedPaths"], base::Json::array());
  // Exact, since only data.bin went to the Trash. The next total is a lower bound, 2516384,
  // because what git frees is not fixed; Docker's 2.5MB counts as 2500000 bytes.
  EXPECT_EQ(result["trashedBytes"], 8192u);
  // The cache file, what git freed and what Docker reported.
  EXPECT_GE(result["reclaimedBytes"].get<uint64_t>(), 16384u + 2500000u);

  EXPECT_FALSE(support::exists(cache_file));
  EXPECT_FALSE(support::exists(trash_dir));
  EXPECT_TRUE(support::exists(home.path(".local/share/Trash/files/old-project/data.bin")));
  EXPECT_TRUE(support::exists(home.path(".local/share/Trash/info/old-project.trashinfo")));
  EXPECT_EQ(support::read_text(outside_marker), "still here");

  // for-each-ref prints nothing when no ref matches, and sh() has checked that git itself
  // succeeded.
  EXPECT_EQ(sh("cd '" + repo + "' && git for-each-ref --format='%(refname)' refs/original"), "");
  EXPECT_EQ(sh("cd '" + repo + "' && git for-each-ref --format='%(refname)' refs/heads"), branches);

  EXPECT_EQ(tools.calls("docker"), (support::Calls{{"builder", "prune", "-f"}}));
  EXPECT_EQ(tools.calls("xcrun"), (support::Calls{{"simctl", "delete", kUdid}}));

  // Five paths give five events; the folder named in both paths and trashPaths counts once.
  auto progress = recorder->events_named("clean-progress");
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(base::parse_json(progress[4].payload)["current"], 5);
}

}  // namespace
