// A whole scan through the headless driver over a fixture home fills the
// result keys of dead git refs, simulators, Docker data and local snapshots.
#include <gtest/gtest.h>

#include "base/tool_runner.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/headless.h"

namespace {

TEST(Finders3Headless, AFixtureScanFillsEveryKey) {
  support::FakeHome h;
  support::FakeTools tools;
  const std::string repo = h.dir("Projects/repo");
  // The path goes in as $1, with "sh" filling $0, so it is never parsed as script text. The
  // identity is given with -c because a commit needs one even where git has no configuration. The
  // ref under refs/original is the single dead ref expected below.
  base::ToolRun made = base::run_tool(
      "sh", {"-c", "cd \"$1\" && git init -q -b main . && git -c user.name=T -c user.email=t@example.invalid "
                   "commit -q --allow-empty -m one && git update-ref refs/original/refs/heads/main HEAD",
             "sh", repo});
  ASSERT_TRUE(made.success()) << made.err;
  tools.add("xcode-select", "/Applications/Xcode.app/Contents/Developer\n");
  // The subcommand is matched in $2, as $1 holds the name of the tool that xcrun is to run.
  tools.add_script("xcrun",
                   "case \"$2\" in\n"
                   "  list) echo '{\"devices\":{\"r\":[{\"udid\":\"AAAAAAAA-1111-2222-3333-444444444444\","
                   "\"name\":\"Old Phone\",\"isAvailable\":false}]}}';;\n"
                   "  runtime) echo '{}';;\n"
                   "esac\n");
  tools.add_script("docker",
                   "case \"$1\" in\n"
                   "  system) echo '{\"Type\":\"Build Cache\",\"Reclaimable\":\"2GB (100%)\"}';;\n"
                   "  images) echo '{\"Size\":\"5MB\"}';;\n"
                   "esac\n");
  tools.add("tmutil", "com.apple.TimeMachine.2024-05-01-101530.local\n");

  // The fake tools' folder comes first in PATH and so wins over the system folders, which still
  // supply the real git and sh.
  auto run = support::run_headless(
      {support::request(1, "start_scan",
                        {{"skipNodeModules", false}, {"scanSnapshots", true}, {"keepPaths", base::Json::array()}})},
      {"HOME=" + h.home(), "PATH=" + tools.bin_dir() + ":/usr/bin:/bin",
       "TOLVA_HEADLESS_DOCKER=" + tools.bin_dir() + "/docker"});
  ASSERT_TRUE(run.exited_ok) << run.err;
  // Checked before indexing, since operator[] on a map would insert an empty answer for a missing
  // id.
  ASSERT_TRUE(run.answers.count(1));
  ASSERT_TRUE(run.answers[1].contains("ok")) << run.answers[1].dump();
  const base::Json& r = run.answers[1]["ok"];
  // Counts all the result keys, so a key added to or dropped from the scan's answer fails here
  // until the number is updated.
  EXPECT_EQ(r.size(), 25u);

  ASSERT_EQ(r["gitRefs"]["items"].size(), 1u);
  EXPECT_EQ(r["gitRefs"]["items"][0]["categoryName"], "repo \xE2\x80\x94 1 dead ref");
  EXPECT_EQ(r["gitRefs"]["items"][0]["path"], "gitrefs://" + repo);
  ASSERT_EQ(r["simulators"]["items"].size(), 1u);
  EXPECT_EQ(r["simulators"]["items"][0]["subItems"][0]["name"], "Old Phone");
  ASSERT_EQ(r["dockerData"]["items"].size(), 2u);
  // Sizes are read in decimal units: 2GB of build cache and 5MB of images give 2,000,000,000 +
  // 5,000,000.
  EXPECT_EQ(r["dockerData"]["size"], 2005000000u);
  ASSERT_EQ(r["snapshots"]["items"].size(), 1u);
  EXPECT_EQ(r["snapshots"]["supported"], true);
  // The id is the date part of the tmutil line, without the "com.apple.TimeMachine." prefix and
  // the ".local" suffix.
  EXPECT_EQ(r["snapshots"]["items"][0]["id"], "2024-05-01-101530");
  // The snapshot check must be the last step to announce itself.
  EXPECT_EQ(run.event_payload_texts("scan-status").back(), "Checking local snapshots...");
}

}  // namespace
