#include "finders/downloads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/clock.h"
#include "finders/duplicates.h"
#include "finders/large_files.h"
#include "support/fixture.h"

namespace {

struct DownloadsFixture : testing::Test {
  support::FakeHome h;
  uint64_t now = static_cast<uint64_t>(base::unix_now());
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};

  void used(const std::string& rel, uint64_t age, uint64_t bytes = 4096) {
    h.file_of_size(rel, bytes);
    h.set_times(rel, static_cast<int64_t>(now - age), static_cast<int64_t>(now - age - 10));
  }
  scan::CategoryData run() { return downloads::scan_downloads_clutter(h.home(), now, state); }
};

TEST_F(DownloadsFixture, BucketsByAgeWithTheirBounds) {
  used("Downloads/a90.pdf", 7'776'000, 8192);
  used("Downloads/young.pdf", 7'775'999);
  used("Downloads/sub/b365.pdf", 31'536'000);
  used("Downloads/c.pdf", 40'000'000, 12288);
  used("Downloads/d.pdf", 50'000'000);
  used("Downloads/e730.pdf", 63'072'000);
  used("Downloads/limit.bin", 40'000'000, downloads::kLargestListed);
  used("Downloads/toolarge.bin", 40'000'000, downloads::kLargestListed + 1);
  h.file("Downloads/zero.txt");
  h.set_times("Downloads/zero.txt", 0, 0);
  used("Downloads/future.txt", 40'000'000);
  h.set_times("Downloads/future.txt", static_cast<int64_t>(now + 50), 0);

  auto d = run();
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].category_name, "Downloads not touched in 3-12 months (1 files)");
  EXPECT_EQ(d.items[0].sub_items[0].name, "a90.pdf");
  EXPECT_EQ(d.items[0].size, 8192u);
  const auto& mid = d.items[1];
  EXPECT_EQ(mid.category_name, "Downloads not touched in 1-2 years (4 files)");
  ASSERT_EQ(mid.sub_items.size(), 4u);
  EXPECT_EQ(mid.sub_items[0].name, "limit.bin");  // largest first
  EXPECT_EQ(mid.sub_items[1].name, "c.pdf");
  EXPECT_EQ(mid.sub_items[1].path, h.path("Downloads/c.pdf"));
  EXPECT_EQ(mid.sub_items[1].type, "file");
  EXPECT_EQ(mid.path, h.path("Downloads"));
  EXPECT_EQ(mid.reclaim, scan::Reclaim::Judgment);
  EXPECT_EQ(mid.explanation, std::string(downloads::kExplanation));
  EXPECT_EQ(d.items[2].category_name, "Downloads not touched in 2+ years (1 files)");
  EXPECT_EQ(d.size, d.items[0].size + mid.size + d.items[2].size);
}

TEST_F(DownloadsFixture, HiddenLinkedDeepAndEmptyFiles) {
  used("Downloads/.dot.pdf", 40'000'000);
  used("Downloads/.folder/in.pdf", 40'000'000);
  h.symlink("Downloads/link.pdf", h.path("Downloads/.dot.pdf"));
  std::string deep = "Downloads";
  for (int i = 1; i <= 17; ++i) {
    deep += "/l" + std::to_string(i);
    if (i == 16) used(deep + "/at16.pdf", 40'000'000);
  }
  used(deep + "/at17.pdf", 40'000'000);
  h.file("Downloads/empty.txt");  // a bucket of 0 bytes only gives no item
  h.set_times("Downloads/empty.txt", static_cast<int64_t>(now - 70'000'000), 0);

  auto d = run();
  ASSERT_EQ(d.items.size(), 1u);
  ASSERT_EQ(d.items[0].sub_items.size(), 1u);
  EXPECT_EQ(d.items[0].sub_items[0].name, "at16.pdf");
}

TEST_F(DownloadsFixture, MissingFolderOrCancelGivesEmptyBlock) {
  EXPECT_TRUE(run().items.empty());
  used("Downloads/a.pdf", 40'000'000);
  state.control->cancel_requested = true;
  EXPECT_TRUE(run().items.empty());
}

// The scan lists the everyday folders once: what large and old files listed
// is what duplicates and stale downloads are handed, so a file that turns up
// after the first listing is not seen by the later steps; past the cap of
// entries held, folders are read again.
TEST_F(DownloadsFixture, LaterStepsGetTheListingsOfTheFirst) {
  used("Downloads/old.pdf", 40'000'000);
  used("Downloads/sub/older.pdf", 70'000'000);
  used("Downloads/sub/deeper/oldest.pdf", 80'000'000);
  auto stale_names = [](const scan::CategoryData& d) {
    std::vector<std::string> names;
    for (const auto& item : d.items)
      for (const auto& f : item.sub_items) names.push_back(f.name);
    return names;
  };
  for (size_t cap : {fswalk::Listings::kMostEntries, size_t{1}}) {
    SCOPED_TRACE(cap);
    fswalk::Listings listings(cap);
    std::vector<scan::LargeFileItem> large, old;
    const std::string downloads = h.path("Downloads");
    large_files::scan_large_files(downloads, large_files::Limits{}, now, state, large, old, 0, false, &listings);
    EXPECT_TRUE(duplicates::scan_duplicates(h.home(), {downloads}, state, &listings).items.empty());
    used("Downloads/late.pdf", 40'000'000);
    used("Downloads/sub/late2.pdf", 40'000'000);
    auto shared = stale_names(downloads::scan_downloads_clutter(h.home(), now, state, &listings));
    auto live = stale_names(run());
    EXPECT_EQ(live.size(), 5u);
    if (cap == 1) {
      EXPECT_EQ(shared, live);
    } else {
      EXPECT_EQ(shared, (std::vector<std::string>{"old.pdf", "older.pdf", "oldest.pdf"}));
    }
    ::unlink(h.path("Downloads/late.pdf").c_str());
    ::unlink(h.path("Downloads/sub/late2.pdf").c_str());
  }
}

}  // namespace
