/*
 * Checks how idle projects are recognised and how their dependency folders are offered, from the
 * wording of an age to a whole scan. The fixture backdates files against one stored `now` and
 * hands that same value to the scan, so ages at the threshold are exact to the second. Idleness
 * comes from the project's own files, while the dependency folders supply the sizes. The cancel
 * flag is shared with the scan through its state.
 */
#include "finders/idle_deps.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/fixture.h"

namespace {

// A month is 30 days and a year 365, both rounded down. 5'183'999 seconds is one short of 60 days
// and still reads as 59 days, and 31'535'999 gives 12 months because 364 / 30 is 12.
TEST(IdleDeps, AgeText) {
  struct Case {
    uint64_t age;
    const char* text;
  } cases[] = {{2'592'000, "30 days"},     {5'183'999, "59 days"},   {5'184'000, "2 months"},
               {31'535'999, "12 months"}, {31'536'000, "1 year"},   {63'071'999, "1 year"},
               {63'072'000, "2 years"},   {100'000'000, "3 years"}};
  for (const auto& c : cases) EXPECT_EQ(idle_deps::age_text(c.age), c.text) << c.age;
}

struct IdleFixture : testing::Test {
  support::FakeHome h;
  uint64_t now = static_cast<uint64_t>(base::unix_now());
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};

  // A file last changed `age` seconds before now.
  void aged(const std::string& rel, uint64_t age, uint64_t bytes = 0) {
    // The times are set after the write, since writing would move them back to the present.
    if (bytes) h.file_of_size(rel, bytes); else h.file(rel, "x");
    h.set_times(rel, static_cast<int64_t>(now - age), static_cast<int64_t>(now - age));
  }
};

TEST_F(IdleFixture, OffersDependencyFoldersOfIdleProjectsOnly) {
  const uint64_t idle = idle_deps::kIdleAge;
  aged("P/old/package.json", idle);
  aged("P/old/node_modules/lib/index.js", 10, 40960);  // inside node_modules: not a sign of work
  aged("P/old/.venv/lib/site.py", 10, 8192);
  aged("P/old/composer.json", idle);
  aged("P/old/Gemfile", idle);
  aged("P/old/vendor/autoload.php", 10, 4096);
  aged("P/old/Pods/Pod/a.m", idle, 4096);  // no Podfile: not offered
  h.file("P/old/venv/empty.txt");          // a folder of size 0 gives no sub-item

  // One second short of the threshold keeps the whole project out, however old its node_modules
  // is.
  aged("P/recent/package.json", idle - 1);
  aged("P/recent/node_modules/x.js", idle, 4096);

  aged("P/gitbusy/main.go", idle * 3);
  aged("P/gitbusy/.git/HEAD", idle * 3);
  // The index changed a day ago, which counts as work even though the source and HEAD are long
  // idle.
  aged("P/gitbusy/.git/index", 86400);
  aged("P/gitbusy/node_modules/x.js", idle * 3, 4096);

  h.dir("P/timeless/node_modules/empty");  // no readable time anywhere: never idle
  // The project is idle, but its only dependency folder holds no bytes, so it gets no row.
  aged("P/empty/go.mod", idle * 2);
  h.dir("P/empty/node_modules");

  aged("P/older/Cargo.toml", 63'072'000);
  aged("P/older/.gradle/cache.bin", 63'072'000, 65536);

  std::vector<std::string> list;
  for (const char* p : {"P/old", "P/recent", "P/gitbusy", "P/timeless", "P/empty", "P/older"}) list.push_back(h.path(p));
  scan::CategoryData d = idle_deps::scan_idle_projects(list, now, state);

  ASSERT_EQ(d.items.size(), 2u);
  // older was passed last yet comes first, with 65536 bytes against 53248 for old.
  const auto& older = d.items[0];
  EXPECT_EQ(older.category_name, "older — idle 2 years");
  EXPECT_EQ(older.size, 65536u);
  const auto& old = d.items[1];
  EXPECT_EQ(old.category_name, "old — idle 30 days");
  EXPECT_EQ(old.path, h.path("P/old"));
  EXPECT_EQ(old.reclaim, scan::Reclaim::Costly);
  EXPECT_EQ(old.explanation, std::string(idle_deps::kExplanation));
  // vendor appears once although both composer.json and Gemfile are present.
  ASSERT_EQ(old.sub_items.size(), 3u);
  EXPECT_EQ(old.sub_items[0].name, "node_modules");
  EXPECT_EQ(old.sub_items[0].size, 40960u);
  EXPECT_EQ(old.sub_items[1].name, ".venv");
  EXPECT_EQ(old.sub_items[2].name, "vendor");
  EXPECT_EQ(old.sub_items[2].type, "directory");
  EXPECT_EQ(old.size, 40960u + 8192u + 4096u);
  EXPECT_EQ(d.size, older.size + old.size);
}

TEST_F(IdleFixture, CancelKeepsWhatWasFound) {
  aged("P/a/go.mod", idle_deps::kIdleAge);
  aged("P/a/node_modules/x", idle_deps::kIdleAge, 4096);
  // Set before the scan starts, so a project that would otherwise qualify is not reported.
  state.control->cancel_requested = true;
  EXPECT_TRUE(idle_deps::scan_idle_projects({h.path("P/a")}, now, state).items.empty());
}

}  // namespace
