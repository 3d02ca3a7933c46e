// A whole scan through the headless driver over a fixture home fills the
// result keys of app leftovers, startup items, agent history, device files,
// toolchains and orphaned caches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/json.h"
#include "base/text.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/headless.h"
#include "support/plist_file.h"

namespace {

constexpr uint64_t kMiB = 1'048'576;

// The driver's answer to request 1.
base::Json run_driver(const std::string& home, const base::Json& request) {
  // HOME points at the fixture, so the scan and the clean both work on the fake home rather than
  // the one of whoever runs the tests.
  support::HeadlessRun run = support::run_headless({request}, {"HOME=" + home});
  // A non-fatal check, since gtest's ASSERT macros need a function that returns void. The caller
  // has to test the answer itself.
  EXPECT_TRUE(run.exited_ok) << run.err;
  // With no answer for id 1 the result is a null Json, which the is_object check after the scan
  // turns into a readable failure.
  auto it = run.answers.find(1);
  return it == run.answers.end() ? base::Json(nullptr) : it->second;
}

TEST(Finders2Headless, AFixtureScanFillsEveryKey) {
  support::FakeHome h;
  support::FakeTools tools;
  tools.isolate();
  h.symlink(tools.bin_dir() + "/sh", "/bin/sh");
  // Empty output from both tools means that neither of them names com.gone.app or
  // com.gone.updater.
  tools.add("mdfind", "");
  tools.add("lsappinfo", "");
  // Stable is the default and no folder overrides it, so nightly is the one toolchain expected as
  // stale below.
  tools.add_script("rustup",
                   "case \"$1\" in default) echo 'stable-x86_64-apple-darwin (default)';; override) echo 'no overrides';; "
                   "esac");

  h.file_of_size("Library/Caches/com.gone.app/blob", 2 * kMiB);
  // Program names a file under gone/ that the test never creates, so the agent points at nothing.
  support::write_string_plist(h.path("Library/LaunchAgents/com.gone.updater.plist"),
                              {{"Label", "com.gone.updater"}, {"Program", h.path("gone/updater")}},
                              support::PlistFormat::Binary);
  h.file_of_size(".claude/projects/-p/old.jsonl", 4096);
  // Only the transcript is aged: 40 days is past one month and short of three, hence the "1-3
  // months" group. Its companions keep their fresh times.
  h.set_age(".claude/projects/-p/old.jsonl", 40 * 86'400);
  // This folder and the file-history one carry the transcript's stem, "old", which ties them to
  // the session. memory and other do not, and must outlive the clean.
  h.file_of_size(".claude/projects/-p/old/tool-results/r.txt", 4096);
  h.file_of_size(".claude/file-history/old/v1", 4096);
  h.file_of_size(".claude/projects/-p/memory/notes.md", 4096);
  h.file_of_size(".claude/projects/-p/other/r.txt", 4096);
  h.file_of_size("Library/iTunes/iPhone Software Updates/iPhone.ipsw", 8192);
  h.file_of_size(".rustup/toolchains/stable-x86_64-apple-darwin/lib/a", 4096);
  h.file_of_size(".rustup/toolchains/nightly-x86_64-apple-darwin/lib/a", 4096);
  h.file_of_size(".codeium/windsurf/x.bin", 4096);
  // The folder is a percent-encoded URL: %20 stands for a space, and no "gone project" folder
  // exists in the fixture.
  h.file("Library/Application Support/Code/User/workspaceStorage/w1/workspace.json",
         "{\"folder\":\"file://" + h.path("gone%20project") + "\"}");

  base::Json answer = run_driver(h.home(), {{"id", 1},
                                           {"cmd", "start_scan"},
                                           {"args", {{"skipNodeModules", false}, {"scanSnapshots", false},
                                                     {"keepPaths", base::Json::array()}}}});
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const base::Json& r = answer["ok"];
  // Keeps the order of the items, so ElementsAre below pins down their number and order as well as
  // their names.
  auto names = [&](const char* key) {
    std::vector<std::string> out;
    for (const auto& item : r[key]["items"]) out.push_back(item["categoryName"].get<std::string>());
    return out;
  };
  EXPECT_THAT(names("appLeftovers"), testing::ElementsAre("Uninstalled App Caches"));
  EXPECT_EQ(r["appLeftovers"]["items"][0]["subItems"][0]["confidence"], "confirmed");
  EXPECT_THAT(names("startupItems"), testing::ElementsAre("com.gone.updater"));
  EXPECT_THAT(names("agentSessions"), testing::ElementsAre("Sessions from 1-3 months ago (1 sessions)"));
  // For agent sessions the confidence field carries the agent's name, not a level such as
  // "confirmed".
  EXPECT_EQ(r["agentSessions"]["items"][0]["subItems"][0]["confidence"], "Claude Code");
  EXPECT_THAT(names("appleDeviceFiles"), testing::ElementsAre("iOS Update Files"));
  EXPECT_THAT(names("staleToolchains"), testing::ElementsAre("Rust toolchain: nightly-x86_64-apple-darwin"));
  EXPECT_THAT(names("orphanedCaches"), testing::ElementsAre("Orphaned Windsurf Data", "Orphaned Code Workspaces"));
  for (const char* key : {"appLeftovers", "startupItems", "agentSessions", "appleDeviceFiles", "staleToolchains",
                          "orphanedCaches"}) {
    EXPECT_GT(r[key]["size"].get<uint64_t>(), 0u) << key;
  }

  // The page sends the session's path for the Trash: its companions follow.
  std::string transcript = r["agentSessions"]["items"][0]["subItems"][0]["path"].get<std::string>();
  EXPECT_EQ(transcript, h.path(".claude/projects/-p/old.jsonl"));
  // Id 1 is used again because this is a separate driver run, and run_driver looks up no other id.
  base::Json clean = run_driver(h.home(), {{"id", 1},
                                           {"cmd", "clean_files"},
                                           {"args", {{"paths", {transcript}}, {"trashPaths", {transcript}},
                                                     {"ignoreSystemWriteFailures", false},
                                                     {"keepPaths", base::Json::array()}}}});
  ASSERT_TRUE(clean.contains("ok")) << clean.dump();
  // 4096 is the transcript's size alone. The two companion files, 4096 bytes each, move too but
  // are not in this figure.
  EXPECT_EQ(clean["ok"]["trashedBytes"], 4096);
  EXPECT_FALSE(support::exists(transcript));
  EXPECT_FALSE(support::exists(h.path(".claude/projects/-p/old")));
  EXPECT_FALSE(support::exists(h.path(".claude/file-history/old")));
  EXPECT_TRUE(support::exists(h.path(".claude/projects/-p/memory/notes.md")));
  EXPECT_TRUE(support::exists(h.path(".claude/projects/-p/other/r.txt")));
  EXPECT_TRUE(support::exists(h.path(".local/share/Trash/files/old.jsonl")));
  EXPECT_TRUE(support::exists(h.path(".local/share/Trash/files/old")));
  // Both companion folders are called "old", so the second to reach the Trash gets the suffix
  // ".2". Which of them that is stays unchecked.
  EXPECT_TRUE(support::exists(h.path(".local/share/Trash/files/old.2")));
}

}  // namespace
