/*
 * Checks which files a folder walk reports as large or as old, and where the walk refuses to go.
 * Each test builds files with chosen sizes and times, runs the scan on one root and compares the
 * names in two result lists that belong to the fixture. Those lists are handed to the scan by the
 * fixture on every run, so a test that scans several times clears them in between. A file may
 * enter one list at most, with size deciding before age.
 */
#include "finders/large_files.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/fixture.h"

namespace {

constexpr uint64_t kMiB = 1'048'576;

struct LargeFixture : testing::Test {
  support::FakeHome h;
  uint64_t now = static_cast<uint64_t>(base::unix_now());
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  std::vector<scan::LargeFileItem> large, old;

  // Uses the default limits, so the sizes in the tests are tied to them: 100 MiB for large and a
  // 50 MiB floor for old.
  void run(const std::string& rel_root, bool skip = false) {
    large_files::scan_large_files(h.path(rel_root), large_files::Limits{}, now, state, large, old, 0, skip);
  }
  std::string aged(const std::string& rel, uint64_t bytes, uint64_t age) {
    std::string p = h.file_of_size(rel, bytes);
    h.set_times(rel, static_cast<int64_t>(now - age), static_cast<int64_t>(now - age));
    return p;
  }
  // Sorted, so the tests do not depend on the order in which the folder walk meets the files.
  std::vector<std::string> names(const std::vector<scan::LargeFileItem>& v) {
    std::vector<std::string> out;
    for (const auto& i : v) out.push_back(i.name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(LargeFixture, ThresholdsAndNeverBothLists) {
  const uint64_t old_age = large_files::kOldAge;
  aged("Downloads/exact.iso", 100 * kMiB, old_age * 2);      // large, even though old
  aged("Downloads/justbelow.iso", 100 * kMiB - 1, old_age);  // old
  aged("Downloads/fresh60.mov", 60 * kMiB, old_age - 1);     // neither
  aged("Downloads/aged60.mov", 60 * kMiB, old_age);          // old
  aged("Downloads/small.zip", 50 * kMiB - 1, old_age * 3);   // below the floor
  h.file_of_size("Downloads/zero-times.bin", 60 * kMiB);
  h.set_times("Downloads/zero-times.bin", 0, 0);             // unreadable age counts as old
  aged("Downloads/future.bin", 60 * kMiB, 0);
  // One time lies ahead of `now` and the other is far in the past. The file is expected in neither
  // list, so a single old time is not enough to make it old.
  h.set_times("Downloads/future.bin", static_cast<int64_t>(now + 1000), static_cast<int64_t>(now - old_age * 2));
  // Its length of 200 MiB would make it large, but the 10 MiB it occupies is under the floor for
  // both lists.
  h.sparse_file("Downloads/sparse.img", 200 * kMiB, 10 * kMiB);  // measured by what it occupies

  run("Downloads");
  EXPECT_EQ(names(large), (std::vector<std::string>{"exact.iso"}));
  EXPECT_EQ(names(old), (std::vector<std::string>{"aged60.mov", "justbelow.iso", "zero-times.bin"}));
  const auto& e = large[0];
  EXPECT_EQ(e.path, h.path("Downloads/exact.iso"));
  EXPECT_EQ(e.size, 100 * kMiB);
  EXPECT_EQ(e.type, "file");
  EXPECT_EQ(e.mtime, now - old_age * 2);
  EXPECT_EQ(e.atime, now - old_age * 2);
}

TEST_F(LargeFixture, SkippedNamesLinksAndDepth) {
  for (const char* p : {"Documents/.git/pack.bin", "Documents/Library/x.bin", "Documents/CloudStorage/c.bin",
                        "Documents/Mobile Documents/m.bin", "Documents/a/.hidden/h.bin", "Documents/a/b/c/d/e/deep.bin"})
    h.file_of_size(p, 100 * kMiB);
  // Four folders below the root is the deepest level still searched; deep.bin, one level further
  // down, is not found.
  h.file_of_size("Documents/a/b/c/d/ok.bin", 100 * kMiB);
  h.file_of_size("Documents/node_modules/nm.bin", 100 * kMiB);
  std::string target = h.file_of_size(h.root() + "/outside/big.bin", 100 * kMiB);
  // Links met during the walk are not followed, whether they lead to a file or a folder, so
  // big.bin must not appear under Documents.
  h.symlink("Documents/link.bin", target);
  h.symlink("Documents/linkdir", h.root() + "/outside");
  h.symlink("Desktop", h.root() + "/outside");  // a root that is a link is followed

  run("Documents", true);
  EXPECT_EQ(names(large), (std::vector<std::string>{"ok.bin"}));
  large.clear();
  run("Documents", false);
  EXPECT_EQ(names(large), (std::vector<std::string>{"nm.bin", "ok.bin"}));
  large.clear();
  run("Desktop");
  EXPECT_EQ(names(large), (std::vector<std::string>{"big.bin"}));
  // The reported path goes through the link as the caller named it, not through the folder it
  // points to.
  EXPECT_EQ(large[0].path, h.path("Desktop/big.bin"));
}

TEST_F(LargeFixture, MissingRootOrCancelFindsNothing) {
  run("Nowhere");
  h.file_of_size("Downloads/a.bin", 100 * kMiB);
  // The lists are checked once at the end, so they cover both the missing root and this cancelled
  // run over a file that would count as large.
  state.control->cancel_requested = true;
  run("Downloads");
  EXPECT_TRUE(large.empty());
  EXPECT_TRUE(old.empty());
}

}  // namespace
