// A whole scan through the headless driver over a small fake home fills the
// result keys of the project, build-output, large/old-file, duplicate,
// stale-download and report-only finders.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/json.h"
#include "support/fixture.h"
#include "support/headless.h"

namespace {

// Used as a multiplier for sizes in bytes, so 3 * 1024 * kMiB further down is 3 GiB.
constexpr uint64_t kMiB = 1'048'576;

// Sizes and ages are picked so that a file lands in its own finder's list and stays out of the
// others, which lets most keys be compared with a complete list of names.
TEST(HeadlessScan, FillsTheFinderKeys) {
  support::FakeHome h;
  const int64_t now = base::unix_now();
  auto age = [&](const std::string& rel, int64_t seconds) { h.set_times(rel, now - seconds, now - seconds); };

  h.file("Projects/web/package.json", "{}");
  age("Projects/web/package.json", 90 * 86400);
  h.file_of_size("Projects/web/node_modules/lib/index.js", 8192);
  h.file("Projects/rusty/Cargo.toml");
  h.file_of_size("Projects/rusty/target/debug/app", 16384);
  // At 100 MiB this counts as large, and its fresh time keeps it out of the stale downloads, whose
  // row must say 1 file.
  h.file_of_size("Downloads/installer.iso", 100 * kMiB);
  h.file_of_size("Documents/old.mov", 60 * kMiB);
  age("Documents/old.mov", 200 * 86400);
  h.file_of_size("Desktop/copy.bin", 10 * kMiB);
  h.file_of_size("Documents/copy.bin", 10 * kMiB);
  h.file_of_size("Downloads/stale.pdf", 4096);
  age("Downloads/stale.pdf", 100 * 86400);
  h.sparse_file("Library/Application Support/Code/User/globalStorage/state.vscdb", 3 * 1024 * kMiB);
  h.dir("bin");  // an empty search path: no outside tool runs

  // skipNodeModules does not silence projectDeps: the web row, which rests on a node_modules
  // folder, is still expected.
  base::Json args = {{"skipNodeModules", true}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}};
  auto run = support::run_headless({support::request(1, "start_scan", args)},
                                   {"HOME=" + h.home(), "PATH=" + h.path("bin")});
  ASSERT_TRUE(run.exited_ok) << run.err;
  const base::Json& result = run.answers.at(1);
  ASSERT_TRUE(result.contains("ok")) << result.dump();
  const base::Json& r = result["ok"];

  auto names = [&](const char* key, const char* field) {
    std::vector<std::string> out;
    for (const auto& i : r[key]["items"]) out.push_back(i[field].get<std::string>());
    return out;
  };
  // 90 days divided into 30-day months gives the 3 in the label.
  EXPECT_EQ(names("projectDeps", "categoryName"), (std::vector<std::string>{"web — idle 3 months"}));
  EXPECT_EQ(names("buildArtifacts", "categoryName"), (std::vector<std::string>{"rusty"}));
  EXPECT_EQ(names("largeFiles", "name"), (std::vector<std::string>{"installer.iso"}));
  EXPECT_EQ(names("oldFiles", "name"), (std::vector<std::string>{"old.mov"}));
  EXPECT_EQ(names("duplicates", "categoryName"), (std::vector<std::string>{"copy.bin — 2 copies"}));
  EXPECT_EQ(names("downloadsClutter", "categoryName"),
            (std::vector<std::string>{"Downloads not touched in 3-12 months (1 files)"}));
  // Other system junk rows may be present, so this searches for one matching row instead of
  // comparing the whole list.
  bool history = false;
  for (const auto& i : r["systemJunk"]["items"])
    history = history || (i["categoryName"] == "Oversized Editor History" && i["reclaim"] == "reportOnly");
  EXPECT_TRUE(history);
  // Two equal files of 10 MiB count as 10 MiB, not 20, because one copy stays behind.
  EXPECT_EQ(r["duplicates"]["size"].get<uint64_t>(), 10 * kMiB);
}

}  // namespace
