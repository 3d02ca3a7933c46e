#include "base/descriptors.h"
#include "base/remove.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/tool_runner.h"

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

// A failure says its kind beside the system's error number: the callers
// choose their words from it, never from the text.
TEST(Remover, SaysWhatKindOfFailureItMet) {
  support::FakeHome h;
  auto gone = base::remove_path(h.path("nothing"));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, base::FailureKind::Gone);
  auto bad = base::remove_path("/tmp/.");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->kind, base::FailureKind::Other);

  std::string tree = h.dir("tree");
  h.file("tree/sub/never", "x");
  auto t = base::open_target(tree);
  ASSERT_TRUE(t.ok());
  auto own = base::own_status(*t);
  ASSERT_TRUE(own.ok());
  auto refused = base::remove_entry(t->parent.get(), t->name, *own,
                                    [](const std::string&, const struct stat&, const std::string& name) {
                                      return name == "never";
                                    });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, base::FailureKind::Refused);
  EXPECT_EQ(refused->code, 0);
  EXPECT_TRUE(support::exists(h.path("tree/sub/never")));

  clean_support::Marks marks;
  if (!marks.set(h.path("tree/sub/never"), "i")) GTEST_SKIP() << "this file system takes no marks";
  auto denied = base::remove_path(tree);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->kind, base::FailureKind::Denied);
  EXPECT_EQ(denied->code, EPERM);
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

// A tree of the user's own whose folders its owner may not change, read or
// enter (read-only build outputs and module caches, a folder of mode 0)
// goes whole: the remover gives each such folder of the tree the owner's
// permissions as it reaches it. Never through a link, never another user's
// folder, never the folder holding the tree: a tree whose folder does not
// let it go is not touched at all. Run as the tree's owner: root passes
// every permission test.
TEST(Remover, GivesTheUsersOwnFoldersInTheTreeTheirPermissionsAsItGoes) {
  struct Case {
    const char* what;
    // Made as root once the tree is the user's: folders, relative to the
    // test's folder, that become root's (themselves only), read-only.
    std::vector<std::string> theirs;
    // Run as the user before the removal: the permissions to set, in order.
    std::vector<std::pair<std::string, mode_t>> modes;
    std::string want;  // what remove_path("t") gives, and what stays
  } cases[] = {
      {"read-only throughout", {}, {{"t/a/b", 0555}, {"t/a", 0555}, {"t", 0555}}, "removed"},
      {"a read-only file in a read-only folder", {}, {{"t/a/f", 0444}, {"t/a", 0555}}, "removed"},
      {"a folder of mode 0 inside", {}, {{"t/a/b", 0}, {"t/a", 0}}, "removed"},
      {"the tree's own top of mode 0", {}, {{"t", 0}}, "removed"},
      {"a folder that can be read but not entered", {}, {{"t/a", 0444}}, "removed"},
      {"a link to a read-only folder outside", {}, {{"outside/ro", 0555}}, "removed; outside/ro 555 and its file"},
      {"the folder holding the tree read-only", {}, {{"ro", 0555}}, "read-only at ro; ro 555, t/a/f stays"},
      {"another user's read-only folder inside", {"t/a"}, {}, "another user's at t/a; t/a 555"},
  };
  const bool root = ::geteuid() == 0;
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::FakeHome h;
    const std::string top = h.root();
    const bool in_ro = c.modes.size() == 1 && c.modes[0].first == "ro";
    const std::string t = top + (in_ro ? "/ro/t" : "/t");
    h.file(t + "/a/f", "x");
    h.file(t + "/a/b/g", "x");
    h.file(top + "/outside/ro/kept", "precious");
    h.symlink(t + "/a/to-ro", top + "/outside/ro");
    if (root) {
      ::chmod(top.c_str(), 0755);
      if (!base::run_tool("chown", {"-R", "65534:65534", top}).success()) {
        skipped = true;
        continue;
      }
      for (const auto& p : c.theirs) {
        (void)::chown((top + "/" + p).c_str(), 0, 0);
        ::chmod((top + "/" + p).c_str(), 0555);
      }
    } else if (!c.theirs.empty()) {
      skipped = true;
      continue;
    }
    auto mode_of = [&](const std::string& rel) {
      struct stat st;
      if (::lstat((top + "/" + rel).c_str(), &st) != 0) return std::string("gone");
      char buf[8];
      std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(st.st_mode & 07777));
      return std::string(buf);
    };
    auto body = [&]() -> std::string {
      for (const auto& [rel, mode] : c.modes) ::chmod((top + "/" + rel).c_str(), mode);
      auto e = base::remove_path(t);
      std::string got;
      if (!e) {
        got = support::exists(t) ? "not removed" : "removed";
      } else {
        const std::string at = e->denied_at.size() > top.size() ? e->denied_at.substr(top.size() + 1) : e->denied_at;
        got = e->denied == base::Denied::ReadOnly     ? "read-only at " + at
              : e->denied == base::Denied::OtherOwner ? "another user's at " + at
                                                      : e->text;
      }
      if (c.what == std::string("a link to a read-only folder outside"))
        got += "; outside/ro " + mode_of("outside/ro") +
               (support::read_text(top + "/outside/ro/kept") == "precious" ? " and its file" : " without its file");
      if (in_ro) got += "; ro " + mode_of("ro") + (support::exists(t + "/a/f") ? ", t/a/f stays" : ", t/a/f gone");
      if (!c.theirs.empty()) got += "; t/a " + mode_of("t/a");
      // Let the fixture go.
      for (const auto& [rel, mode] : c.modes) ::chmod((top + "/" + rel).c_str(), 0755);
      return got;
    };
    const std::string out = root ? clean_support::run_as_nobody(body) : body();
    for (const auto& p : c.theirs) ::chmod((top + "/" + p).c_str(), 0755);
    EXPECT_EQ(out, c.want);
  }
  if (skipped) GTEST_SKIP() << "cannot hand the tree to another user here: those cases did not run";
}

// Run as root, the remover still gives no folder another user owns its own
// permissions: root's removal needs none, and another user's folder is not
// the remover's to change (it can stay, when something inside is refused).
TEST(Remover, NeverChangesAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  support::FakeHome h;
  const std::string t = h.dir("t");
  h.file("t/theirs/stop", "x");
  h.file("t/mine/f", "x");
  ASSERT_EQ(::chown(h.path("t/theirs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(h.path("t/theirs").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(h.path("t/mine").c_str(), 0555), 0);
  auto t_target = base::open_target(t);
  ASSERT_TRUE(t_target.ok());
  auto own = base::own_status(*t_target);
  ASSERT_TRUE(own.ok());
  auto e = base::remove_entry(t_target->parent.get(), t_target->name, *own,
                              [](const std::string&, const struct stat&, const std::string& name) { return name == "stop"; });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, base::FailureKind::Refused);
  struct stat st;
  ASSERT_EQ(::stat(h.path("t/theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  ::chmod(h.path("t/theirs").c_str(), 0755);
}

}  // namespace
