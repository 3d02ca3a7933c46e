#include "finders/report_only.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace {

constexpr const char* kDb = "User/globalStorage/state.vscdb";

TEST(ReportOnly, OversizedEditorHistoryByPlainLengthsInEditorOrder) {
  support::FakeHome h;
  const std::string as = "Library/Application Support/";
  report_only::Limits limits{1'000'000, 1u << 30};
  h.sparse_file(as + "Code/" + kDb, 600'000);          // sparse: plain length counts
  h.sparse_file(as + "Code/" + kDb + "-wal", 400'001);
  h.sparse_file(as + "Cursor/" + kDb + "-wal", 1'000'001);  // no database, a large write-ahead file
  h.sparse_file(as + "Windsurf/" + kDb, 1'000'000);          // exactly the limit
  auto items = report_only::scan_report_only(h.home(), limits);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].category_name, "Oversized Editor History");
  EXPECT_EQ(items[0].path, h.path(as + "Cursor/" + kDb));
  EXPECT_EQ(items[0].size, 1'000'001u);
  EXPECT_EQ(items[1].path, h.path(as + "Code/" + kDb));
  EXPECT_EQ(items[1].size, 1'000'001u);
  for (const auto& i : items) {
    EXPECT_EQ(i.reclaim, scan::Reclaim::ReportOnly);
    EXPECT_TRUE(i.sub_items.empty());
  }
}

// On Linux the editors' folders are under $XDG_CONFIG_HOME.
TEST(ReportOnly, OversizedEditorHistoryWhereLinuxKeepsIt) {
  support::FakeHome h;
  support::ScopedEnv config("XDG_CONFIG_HOME", h.path("conf"));
  report_only::Limits limits{1'000'000, 1u << 30};
  h.sparse_file(std::string("conf/Code/") + kDb, 1'000'001);
  h.sparse_file(std::string(".config/Cursor/") + kDb, 2'000'000);  // not where the variable points
  auto items = report_only::scan_report_only(h.home(), limits);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, h.path(std::string("conf/Code/") + kDb));
}

TEST(ReportOnly, PhotosCacheAboveItsLimitWhenListable) {
  support::FakeHome h;
  const std::string cache = "Library/Containers/com.apple.mediaanalysisd/Data/Library/Caches";
  report_only::Limits limits{1ull << 40, 8192};
  EXPECT_TRUE(report_only::scan_report_only(h.home(), limits).empty());
  h.file_of_size(cache + "/a/x", 4096);
  h.file_of_size(cache + "/y", 4096);
  EXPECT_TRUE(report_only::scan_report_only(h.home(), limits).empty());  // exactly the limit
  h.file_of_size(cache + "/z", 4096);
  auto items = report_only::scan_report_only(h.home(), limits);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].category_name, "Photos Media Analysis Cache");
  EXPECT_EQ(items[0].path, h.path(cache));
  EXPECT_EQ(items[0].size, 12288u);

  support::FakeHome h2;
  h2.file_of_size(cache, 1 << 20);  // a file where the folder should be: cannot be listed
  EXPECT_TRUE(report_only::scan_report_only(h2.home(), limits).empty());
}

}  // namespace
