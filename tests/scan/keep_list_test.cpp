#include "scan/keep_list.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/fixture.h"

namespace {

using scan::CategoryItem;
using scan::SubItem;

// The rule's cases are one table shared with the page (tests/data/keep_cases.json),
// so the page never ticks what the core would skip. Each case asks every way
// the core answers: the one-off calls and the index built once for a list.
TEST(KeepRule, SharedCases) {
  const base::Json table = base::parse_json(support::read_text(TOLVA_KEEP_CASES));
  ASSERT_TRUE(table.is_object() && table.contains("groups") && table.at("groups").is_array() &&
              !table.at("groups").empty())
      << TOLVA_KEEP_CASES;
  for (const auto& group : table.at("groups")) {
    const auto keep = group.at("keep").get<std::vector<std::string>>();
    const scan::KeepIndex index(keep);
    for (const auto& c : group.at("paths")) {
      const auto path = c.at("path").get<std::string>();
      const bool kept = c.at("kept").get<bool>(), holds = c.at("holds").get<bool>();
      SCOPED_TRACE("path \"" + path + "\", keep " + group.at("keep").dump());
      EXPECT_EQ(scan::path_is_kept(path, keep), kept);
      EXPECT_EQ(scan::holds_kept(path, keep), holds);
      EXPECT_EQ(scan::touches_kept(path, keep), kept || holds);
      EXPECT_EQ(index.keeps(path), kept);
      EXPECT_EQ(index.holds(path), holds);
      EXPECT_EQ(index.touches(path), kept || holds);
      // The clean asks the same rule of the repository a dead-refs path names.
      const bool refs = path.starts_with("gitrefs://");
      ASSERT_EQ(c.contains("repository_kept"), refs) << "repository_kept belongs to gitrefs:// paths, and only to them";
      if (refs) {
        EXPECT_EQ(scan::path_is_kept(path.substr(10), keep), c.at("repository_kept").get<bool>());
      }
    }
  }
}

// Record paths are bytes, the keep list the text the page saw of them (a
// JSON table cannot hold bytes that are not text).
TEST(KeepRule, PathThatIsNotTextMatchesTheTextThePageSaw) {
  EXPECT_TRUE(scan::path_is_kept("/h/bad\xff", {"/h/bad\xEF\xBF\xBD"}));
  EXPECT_TRUE(scan::holds_kept("/h/bad\xff", {"/h/bad\xEF\xBF\xBD/x"}));
}

CategoryItem item(const std::string& path, std::vector<std::pair<std::string, uint64_t>> parts) {
  CategoryItem i;
  i.category_name = "Row";
  i.path = path;
  for (auto& [p, s] : parts) {
    i.sub_items.push_back(SubItem{p.substr(p.rfind('/') + 1), p, s, "directory", ""});
    i.size += s;
  }
  return i;
}

TEST(FilterCategoryKeep, ItemsAndTheirParts) {
  const std::vector<std::string> keep{"/h/c/b"};
  auto three = item("/h/c", {{"/h/c/a", 10}, {"/h/c/b", 20}, {"/h/c/c", 30}});
  ASSERT_TRUE(scan::filter_category_keep(three, keep));
  ASSERT_EQ(three.sub_items.size(), 2u);
  EXPECT_EQ(three.sub_items[0].path, "/h/c/a");
  EXPECT_EQ(three.sub_items[1].path, "/h/c/c");
  EXPECT_EQ(three.size, 40u);

  // Sums taken again saturate: two halves of 2^64 do not wrap to 0.
  auto huge = item("/h/c", {{"/h/c/a", uint64_t{1} << 63}, {"/h/c/b", 1}, {"/h/c/c", uint64_t{1} << 63}});
  ASSERT_TRUE(scan::filter_category_keep(huge, keep));
  EXPECT_EQ(huge.size, UINT64_MAX);

  auto untouched = item("/h/d", {{"/h/d/a", 10}});
  untouched.size = 99;  // left as it was when nothing in it is kept
  ASSERT_TRUE(scan::filter_category_keep(untouched, keep));
  EXPECT_EQ(untouched.size, 99u);

  auto all_kept = item("/h/c", {{"/h/c/b", 20}, {"/h/c/b/x", 5}});
  EXPECT_FALSE(scan::filter_category_keep(all_kept, keep));
  auto kept_itself = item("/h/c/b", {{"/h/c/b/x", 5}});
  EXPECT_FALSE(scan::filter_category_keep(kept_itself, keep));
  auto no_parts = item("/h/e", {});
  EXPECT_FALSE(scan::filter_category_keep(no_parts, keep));
}

scan::ScanResults sample() {
  scan::ScanResults r;
  r.system_junk.items.push_back(item("/h/Library/Caches", {{"/h/Library/Caches/A", 100}, {"/h/Library/Caches/B", 50}}));
  CategoryItem report = item("/h/Library/Application Support/Code/User/History", {});
  report.size = 7000;
  report.reclaim = scan::Reclaim::ReportOnly;
  r.system_junk.items.push_back(report);
  r.system_junk.size = 150;  // the report-only finding is not counted
  CategoryItem docker = item("docker://images", {{"docker://images", 300}});
  r.docker_data.items.push_back(docker);
  r.docker_data.size = 300;
  r.large_files.items = {{"big", "/h/Downloads/keep/big", 500, "file", 1, 2},
                         {"other", "/h/Downloads/other", 400, "file", 1, 2}};
  r.large_files.size = 900;
  r.snapshots.items.push_back({"id", "name", "date", 12});
  r.snapshots.size = 12;
  r.snapshots.supported = true;
  return r;
}

TEST(ApplyKeepList, EmptyListChangesNothing) {
  auto r = sample();
  const std::string before = base::dump_json(scan::to_json(r));
  scan::apply_keep_list(r, {});
  EXPECT_EQ(base::dump_json(scan::to_json(r)), before);
  EXPECT_EQ(r.system_junk.items.size(), 2u);
  EXPECT_EQ(r.system_junk.size, 150u);
}

TEST(ApplyKeepList, AnyListDropsFindingsWithoutPartsAndSumsAgain) {
  auto r = sample();
  scan::apply_keep_list(r, {"/matches/nothing"});
  ASSERT_EQ(r.system_junk.items.size(), 1u);  // the report-only finding is gone
  EXPECT_EQ(r.system_junk.size, 150u);
  EXPECT_EQ(r.docker_data.size, 300u);
  EXPECT_EQ(r.large_files.size, 900u);
}

TEST(ApplyKeepList, KeptPathsLeaveTheResults) {
  auto r = sample();
  scan::apply_keep_list(r, {"/h/Library/Caches/A", "docker://images", "/h/Downloads/keep/"});
  ASSERT_EQ(r.system_junk.items.size(), 1u);
  EXPECT_EQ(r.system_junk.items[0].sub_items.size(), 1u);
  EXPECT_EQ(r.system_junk.items[0].size, 50u);
  EXPECT_EQ(r.system_junk.size, 50u);
  EXPECT_TRUE(r.docker_data.items.empty());
  EXPECT_EQ(r.docker_data.size, 0u);
  ASSERT_EQ(r.large_files.items.size(), 1u);
  EXPECT_EQ(r.large_files.items[0].name, "other");
  EXPECT_EQ(r.large_files.size, 400u);
  EXPECT_EQ(r.snapshots.size, 12u);  // never touched
  EXPECT_EQ(r.snapshots.items.size(), 1u);
}

}  // namespace
