#include "base/descriptors.h"
#include "base/remove.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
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
  EXPECT_EQ(e->denied, base::Denied::Unchangeable);
  EXPECT_EQ(e->denied_at, stuck);  // the entry it failed on, deep inside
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

// However deep the tree, the remover holds a few descriptors at a time.
// (On a tmpfs of its own: removing ten thousand folders from a disk that
// discards every freed block takes long.)
TEST(Remover, RemovesAChainFarDeeperThanTheDescriptorsItMayHold) {
  support::FakeHome h;
  const std::string top = h.dir("t");
  const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
    if (!clean_support::mount_tmpfs(top)) return "no mounts";
    if (!clean_support::make_chain(top, 10000, "leaf")) return "no chain";
    clean_support::DescriptorLimit limit(64);
    if (!limit.ok) return "no limit";
    auto e = base::remove_path(top + "/d");
    if (e) return e->text;
    return support::exists(top + "/d") ? "still there" : "removed";
  });
  if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
  EXPECT_EQ(out, "removed");
}

// The remover goes back up a deep tree through "..": a folder of the tree
// moved elsewhere while the tree goes leads it into another folder, where it
// must stop, not remove what bears the names of the tree's folders.
TEST(Remover, StopsWhereAFolderOfTheTreeWasMovedAway) {
  support::FakeHome h;
  const std::string top = h.dir("top");
  ASSERT_TRUE(clean_support::make_chain(top, 100, "leaf"));
  std::string level40 = top;
  for (int i = 0; i < 40; ++i) level40 += "/d";
  h.dir(h.root() + "/outside/x");
  h.dir(h.root() + "/outside/d");  // named as the folder above the moved one
  h.file(h.root() + "/outside/x/keep", "precious");
  base::remove_hooks().before_remove = [&](const std::string& name) {
    if (name == "leaf") {
      EXPECT_EQ(::rename(level40.c_str(), (h.root() + "/outside/x/d").c_str()), 0);
    }
    return 0;
  };
  auto e = base::remove_path(top);
  base::remove_hooks() = {};
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "it changed while it was being removed");
  EXPECT_TRUE(support::exists(h.root() + "/outside/d"));
  EXPECT_EQ(support::read_text(h.root() + "/outside/x/keep"), "precious");
  EXPECT_TRUE(support::exists(top + "/d/d/d"));  // above the moved folder, nothing went
}

TEST(FolderWalk, HoldsAFewDescriptorsAndChecksEachFolderOnTheWayBack) {
  support::FakeHome h;
  const std::string top = h.dir("top");
  ASSERT_TRUE(clean_support::make_chain(top, 60, "leaf"));
  base::FolderWalk walk(base::Fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "top");
  const int first = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  ::close(first);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(walk.down("d"), 0) << i;
  EXPECT_EQ(walk.down("leaf"), ENOTDIR);
  EXPECT_EQ(walk.depth(), 60u);
  // No more descriptors open than it holds.
  const int next = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  EXPECT_LE(next - first, static_cast<int>(base::FolderWalk::kHeld) + 1);
  ::close(next);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(walk.up(), 0) << i;
  std::string level20 = top;
  for (int i = 0; i < 20; ++i) level20 += "/d";
  ASSERT_EQ(::rename(level20.c_str(), h.path("moved").c_str()), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(walk.up(), 0) << i;  // up to the moved folder itself
  EXPECT_EQ(walk.up(), base::kFolderChanged);
}

}  // namespace
