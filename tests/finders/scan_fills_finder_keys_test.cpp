// A whole scan through the headless driver over a small fake home fills the
// result key of every finder: each case seeds the findings of a few finders
// (and the fake tools they ask) and checks what their keys hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/json.h"
#include "base/tool_runner.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/headless.h"
#include "support/plist_file.h"

namespace {

constexpr uint64_t kMiB = 1'048'576;

base::Json scan_args(bool skip_node_modules, bool snapshots) {
  return {{"skipNodeModules", skip_node_modules}, {"scanSnapshots", snapshots}, {"keepPaths", base::Json::array()}};
}

// The driver's answer to request 1; null when there is none.
base::Json answer_of(const support::HeadlessRun& run) {
  EXPECT_TRUE(run.exited_ok) << run.err;
  auto it = run.answers.find(1);
  return it == run.answers.end() ? base::Json(nullptr) : it->second;
}

// One text field of each item under a result key.
std::vector<std::string> names(const base::Json& results, const char* key, const char* field = "categoryName") {
  std::vector<std::string> out;
  for (const auto& item : results[key]["items"]) out.push_back(item[field].get<std::string>());
  return out;
}

TEST(ScanFillsFinderKeys, ProjectsBuildOutputLargeOldDuplicateDownloadsAndReportOnly) {
  support::FakeHome h;
  const int64_t now = base::unix_now();
  auto age = [&](const std::string& rel, int64_t seconds) { h.set_times(rel, now - seconds, now - seconds); };

  h.file("Projects/web/package.json", "{}");
  age("Projects/web/package.json", 90 * 86400);
  h.file_of_size("Projects/web/node_modules/lib/index.js", 8192);
  h.file("Projects/rusty/Cargo.toml");
  h.file_of_size("Projects/rusty/target/debug/app", 16384);
  h.file_of_size("Downloads/installer.iso", 100 * kMiB);
  h.file_of_size("Documents/old.mov", 60 * kMiB);
  age("Documents/old.mov", 200 * 86400);
  h.file_of_size("Desktop/copy.bin", 10 * kMiB);
  h.file_of_size("Documents/copy.bin", 10 * kMiB);
  h.file_of_size("Downloads/stale.pdf", 4096);
  age("Downloads/stale.pdf", 100 * 86400);
  h.sparse_file("Library/Application Support/Code/User/globalStorage/state.vscdb", 3 * 1024 * kMiB);
  h.dir("bin");  // an empty search path: no outside tool runs

  base::Json answer = answer_of(support::run_headless({support::request(1, "start_scan", scan_args(true, false))},
                                                      {"HOME=" + h.home(), "PATH=" + h.path("bin")}));
  ASSERT_TRUE(answer.is_object() && answer.contains("ok")) << answer.dump();
  const base::Json& r = answer["ok"];

  EXPECT_EQ(names(r, "projectDeps"), (std::vector<std::string>{"web — idle 3 months"}));
  EXPECT_EQ(names(r, "buildArtifacts"), (std::vector<std::string>{"rusty"}));
  EXPECT_EQ(names(r, "largeFiles", "name"), (std::vector<std::string>{"installer.iso"}));
  EXPECT_EQ(names(r, "oldFiles", "name"), (std::vector<std::string>{"old.mov"}));
  EXPECT_EQ(names(r, "duplicates"), (std::vector<std::string>{"copy.bin — 2 copies"}));
  EXPECT_EQ(names(r, "downloadsClutter"), (std::vector<std::string>{"Downloads not touched in 3-12 months (1 files)"}));
  bool history = false;
  for (const auto& i : r["systemJunk"]["items"])
    history = history || (i["categoryName"] == "Oversized Editor History" && i["reclaim"] == "reportOnly");
  EXPECT_TRUE(history);
  EXPECT_EQ(r["duplicates"]["size"].get<uint64_t>(), 10 * kMiB);
}

TEST(ScanFillsFinderKeys, LeftoversStartupItemsAgentHistoryDeviceFilesToolchainsAndOrphans) {
  support::FakeHome h;
  support::FakeTools tools;
  tools.isolate();
  h.symlink(tools.bin_dir() + "/sh", "/bin/sh");
  tools.add("mdfind", "");
  tools.add("lsappinfo", "");
  tools.add_script("rustup",
                   "case \"$1\" in default) echo 'stable-x86_64-apple-darwin (default)';; override) echo 'no overrides';; "
                   "esac");

  h.file_of_size("Library/Caches/com.gone.app/blob", 2 * kMiB);
  support::write_string_plist(h.path("Library/LaunchAgents/com.gone.updater.plist"),
                              {{"Label", "com.gone.updater"}, {"Program", h.path("gone/updater")}},
                              support::PlistFormat::Binary);
  h.file_of_size(".claude/projects/-p/old.jsonl", 4096);
  h.set_age(".claude/projects/-p/old.jsonl", 40 * 86'400);
  h.file_of_size(".claude/projects/-p/old/tool-results/r.txt", 4096);
  h.file_of_size(".claude/file-history/old/v1", 4096);
  h.file_of_size(".claude/projects/-p/memory/notes.md", 4096);
  h.file_of_size(".claude/projects/-p/other/r.txt", 4096);
  h.file_of_size("Library/iTunes/iPhone Software Updates/iPhone.ipsw", 8192);
  h.file_of_size(".rustup/toolchains/stable-x86_64-apple-darwin/lib/a", 4096);
  h.file_of_size(".rustup/toolchains/nightly-x86_64-apple-darwin/lib/a", 4096);
  h.file_of_size(".codeium/windsurf/x.bin", 4096);
  h.file("Library/Application Support/Code/User/workspaceStorage/w1/workspace.json",
         "{\"folder\":\"file://" + h.path("gone%20project") + "\"}");

  base::Json answer =
      answer_of(support::run_headless({support::request(1, "start_scan", scan_args(false, false))}, {"HOME=" + h.home()}));
  ASSERT_TRUE(answer.is_object() && answer.contains("ok")) << answer.dump();
  const base::Json& r = answer["ok"];
  EXPECT_THAT(names(r, "appLeftovers"), testing::ElementsAre("Uninstalled App Caches"));
  EXPECT_EQ(r["appLeftovers"]["items"][0]["subItems"][0]["confidence"], "confirmed");
  EXPECT_THAT(names(r, "startupItems"), testing::ElementsAre("com.gone.updater"));
  EXPECT_THAT(names(r, "agentSessions"), testing::ElementsAre("Sessions from 1-3 months ago (1 sessions)"));
  EXPECT_EQ(r["agentSessions"]["items"][0]["subItems"][0]["confidence"], "Claude Code");
  EXPECT_THAT(names(r, "appleDeviceFiles"), testing::ElementsAre("iOS Update Files"));
  EXPECT_THAT(names(r, "staleToolchains"), testing::ElementsAre("Rust toolchain: nightly-x86_64-apple-darwin"));
  EXPECT_THAT(names(r, "orphanedCaches"), testing::ElementsAre("Orphaned Windsurf Data", "Orphaned Code Workspaces"));
  for (const char* key : {"appLeftovers", "startupItems", "agentSessions", "appleDeviceFiles", "staleToolchains",
                          "orphanedCaches"}) {
    EXPECT_GT(r[key]["size"].get<uint64_t>(), 0u) << key;
  }

  // The page sends the session's path for the Trash: its companions follow.
  std::string transcript = r["agentSessions"]["items"][0]["subItems"][0]["path"].get<std::string>();
  EXPECT_EQ(transcript, h.path(".claude/projects/-p/old.jsonl"));
  base::Json clean = answer_of(support::run_headless(
      {support::request(1, "clean_files",
                        {{"paths", {transcript}}, {"trashPaths", {transcript}}, {"ignoreSystemWriteFailures", false},
                         {"keepPaths", base::Json::array()}})},
      {"HOME=" + h.home()}));
  ASSERT_TRUE(clean.contains("ok")) << clean.dump();
  EXPECT_EQ(clean["ok"]["trashedBytes"], 4096);
  EXPECT_FALSE(support::exists(transcript));
  EXPECT_FALSE(support::exists(h.path(".claude/projects/-p/old")));
  EXPECT_FALSE(support::exists(h.path(".claude/file-history/old")));
  EXPECT_TRUE(support::exists(h.path(".claude/projects/-p/memory/notes.md")));
  EXPECT_TRUE(support::exists(h.path(".claude/projects/-p/other/r.txt")));
  EXPECT_TRUE(support::exists(h.path(".local/share/Trash/files/old.jsonl")));
  EXPECT_TRUE(support::exists(h.path(".local/share/Trash/files/old")));
  EXPECT_TRUE(support::exists(h.path(".local/share/Trash/files/old.2")));
}

TEST(ScanFillsFinderKeys, GitRefsSimulatorsDockerDataAndSnapshots) {
  support::FakeHome h;
  support::FakeTools tools;
  const std::string repo = h.dir("Projects/repo");
  base::ToolRun made = base::run_tool(
      "sh", {"-c", "cd \"$1\" && git init -q -b main . && git -c user.name=T -c user.email=t@example.invalid "
                   "commit -q --allow-empty -m one && git update-ref refs/original/refs/heads/main HEAD",
             "sh", repo});
  ASSERT_TRUE(made.success()) << made.err;
  tools.add("xcode-select", "/Applications/Xcode.app/Contents/Developer\n");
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

  auto run = support::run_headless({support::request(1, "start_scan", scan_args(false, true))},
                                   {"HOME=" + h.home(), "PATH=" + tools.bin_dir() + ":/usr/bin:/bin",
                                    "TOLVA_HEADLESS_DOCKER=" + tools.bin_dir() + "/docker",
                                    "DOCKER_HOST=unix:///nonexistent/docker.sock"});
  base::Json answer = answer_of(run);
  ASSERT_TRUE(answer.is_object() && answer.contains("ok")) << answer.dump();
  const base::Json& r = answer["ok"];
  EXPECT_EQ(r.size(), 25u);

  ASSERT_EQ(r["gitRefs"]["items"].size(), 1u);
  EXPECT_EQ(r["gitRefs"]["items"][0]["categoryName"], "repo \xE2\x80\x94 1 dead ref");
  EXPECT_EQ(r["gitRefs"]["items"][0]["path"], "gitrefs://" + repo);
  ASSERT_EQ(r["simulators"]["items"].size(), 1u);
  EXPECT_EQ(r["simulators"]["items"][0]["subItems"][0]["name"], "Old Phone");
  ASSERT_EQ(r["dockerData"]["items"].size(), 2u);
  EXPECT_EQ(r["dockerData"]["size"], 2005000000u);
  ASSERT_EQ(r["snapshots"]["items"].size(), 1u);
  EXPECT_EQ(r["snapshots"]["supported"], true);
  EXPECT_EQ(r["snapshots"]["items"][0]["id"], "2024-05-01-101530");
  EXPECT_EQ(run.event_payload_texts("scan-status").back(), "Checking local snapshots...");
}

}  // namespace
