#include "base/remove.h"

#include <cerrno>
#include <gtest/gtest.h>

#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

TEST(Remover, RemovesATreeWithoutFollowingItsLinks) {
  support::FakeHome h;
  std::string outside = h.dir(h.root() + "/outside");
  h.file(h.root() + "/outside/a/b", "precious");
  h.file(h.root() + "/outside-file", "precious");
  auto before = clean_support::snapshot(h.root() + "/outside");
  std::string tree = h.dir("tree");
  std::string deep = "tree";
  for (int i = 0; i < 40; ++i) deep += "/d";
  h.file(deep + "/leaf", "x");
  h.symlink("tree/to-dir", outside);
  h.symlink("tree/d/to-file", h.root() + "/outside-file");
  h.symlink("tree/d/dangling", h.root() + "/none");
  h.dir("tree/empty");

  EXPECT_FALSE(base::remove_path(tree + "/"));  // a trailing slash names the same folder
  EXPECT_FALSE(support::exists(tree));
  EXPECT_EQ(clean_support::snapshot(h.root() + "/outside"), before);
  EXPECT_EQ(support::read_text(h.root() + "/outside-file"), "precious");
}

TEST(Remover, ReportsTheFirstFailureAndNamesNothingItCannotHandle) {
  support::FakeHome h;
  std::string tree = h.dir("tree");
  std::string stuck = h.file("tree/sub/stuck", "x");
  clean_support::set_immutable(stuck, true);
  auto e = base::remove_path(tree);
  clean_support::set_immutable(stuck, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, EPERM);
  EXPECT_EQ(e->text, "Operation not permitted (os error 1)");
  EXPECT_TRUE(support::exists(stuck));

  for (const char* bad : {"/", "", ".", "..", "/tmp/.", "x/.."}) {
    auto r = base::remove_path(bad);
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->code, EINVAL) << bad;
  }
  // Cut short at the NUL, these would name the home folder itself.
  for (const std::string& bad : {h.home() + "/." + std::string(1, '\0'), h.home() + "/x/.." + std::string(1, '\0')}) {
    auto r = base::remove_path(bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, EINVAL);
  }
  EXPECT_TRUE(support::exists(stuck));

  auto gone = base::remove_path(h.path("nothing"));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->code, ENOENT);
}

}  // namespace
