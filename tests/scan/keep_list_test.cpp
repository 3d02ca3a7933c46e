#include "scan/keep_list.h"

#include <gtest/gtest.h>

namespace {

using scan::CategoryItem;
using scan::SubItem;

TEST(PathIsKept, MatchingRule) {
  struct Case {
    std::string path;
    std::vector<std::string> keep;
    bool kept;
  } cases[] = {
      {"/h/Library/Caches/App", {}, false},
      {"/h/Library/Caches/App", {"/h/Library/Caches/App"}, true},
      {"/h/Library/Caches/App/x/y", {"/h/Library/Caches/App/"}, true},      // trailing slash
      {"/h/Library/Caches/App", {"/h/Library/Caches/App//"}, true},         // however many
      {"/h/Library/Caches/App", {"/h/Library/Caches/Ap"}, false},           // ends inside a name
      {"/h/Library/Caches/Apple", {"/h/Library/Caches/App"}, false},
      {"/h/Library/Caches/App/f", {"\\h\\Library\\Caches\\App"}, true},     // backslashes
      {"\\h\\Library\\Caches\\App\\f", {"/h/Library/Caches/App"}, true},
      {"/h/anything", {"/"}, false},                                       // normalises to nothing
      {"/h/anything", {"", "///"}, false},
      {"/H/Library", {"/h/Library"}, false},                               // case-sensitive
      {"/h/a/../b", {"/h/b"}, false},                                      // nothing resolved
      {"docker://images", {"docker://images"}, true},                      // scheme paths as text
      {"/h/x", {"/nope", "/h/x"}, true},                                   // any entry
      {"/h/bad\xff", {"/h/bad\xEF\xBF\xBD"}, true},                         // the text the page saw
  };
  for (const auto& c : cases) EXPECT_EQ(scan::path_is_kept(c.path, c.keep), c.kept) << c.path;
}

// The entries under a path, as the lookup by sorted order finds them: a
// neighbour that sorts between the path and its entries ("a-b" before
// "a/"), or right after them ("a0"), is not under it.
TEST(HoldsKept, EntriesUnderThePath) {
  struct Case {
    std::string path;
    std::vector<std::string> keep;
    bool holds;
  } cases[] = {
      {"/h/a", {"/h/a/x"}, true},
      {"/h/a", {"/h/a-b/x", "/h/a0", "/h/a/x"}, true},
      {"/h/a", {"/h/a-b/x", "/h/a0", "/h/a.x"}, false},
      {"/h/a", {"/h/a"}, false},          // the path itself is kept, not held
      {"/h/a/", {"/h/a//x//"}, true},     // both in their comparison form
      {"\\h\\a", {"/h/a/deep/er"}, true},
      {"/h/a", {"/", "", "/h/b/a/x"}, false},
      {"", {"/x"}, false},
      {"/", {"/x"}, false},               // "/" is no folder's text: it holds nothing
      // Bytes above 0x7F sort after "/", as the list is sorted.
      {"/h/a", {"/h/a\xC3\xA9", "/h/a/x", "/h/a\xC3\xA9/y"}, true},
      {"/h/a", {"/h/a\xC3\xA9/x"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan::holds_kept(c.path, c.keep), c.holds) << c.path;
    const scan::KeepIndex index(c.keep);
    EXPECT_EQ(index.holds(c.path), c.holds) << c.path;
    EXPECT_EQ(index.touches(c.path), c.holds || scan::path_is_kept(c.path, c.keep)) << c.path;
  }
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
