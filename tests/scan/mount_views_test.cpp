// A path on one mount spelled through the other mounts that show the same
// folder, from a mount table given as records.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scan/mount_views.h"

namespace {

using platform::Mount;

Mount mount(uint64_t id, uint64_t device, std::string root, std::string point, std::string type = "ext4") {
  Mount m;
  m.id = id;
  m.device = device;
  m.root = std::move(root);
  m.point = std::move(point);
  m.fs_type = std::move(type);
  return m;
}

Mount overlay(uint64_t id, std::string point, std::vector<std::string> layers) {
  Mount m = mount(id, 900 + id, "/", std::move(point), "overlay");
  m.layers = std::move(layers);
  return m;
}

Mount opaque(uint64_t id, std::string point) {
  Mount m = mount(id, 800 + id, "/", std::move(point), "fuse");
  m.opaque = true;
  return m;
}

TEST(MountViews, APathIsSpelledThroughEveryMountThatShowsIt) {
  const Mount root = mount(1, 10, "/", "/");
  const Mount home = mount(2, 20, "/", "/home");  // the home's own file system
  struct Case {
    const char* what;
    std::vector<Mount> table;
    std::string path;
    uint64_t on;
    std::optional<std::vector<std::string>> want;  // the spellings that must be among them
  } cases[] = {
      {"a bind mount of a folder", {root, home, mount(3, 20, "/ann/a/sub", "/home/ann/view")}, "/home/ann/view/x", 3,
       {{"/home/ann/a/sub/x"}}},
      {"a bind mount of a folder deeper down",
       {root, home, mount(3, 20, "/ann/a/sub/deeper", "/home/ann/view")},
       "/home/ann/view/d/x",
       3,
       {{"/home/ann/a/sub/deeper/d/x"}}},
      {"the bind mount's own top folder", {root, home, mount(3, 20, "/ann/a/sub", "/home/ann/view")},
       "/home/ann/view", 3, {{"/home/ann/a/sub"}}},
      {"a tmpfs and a bind mount of it",
       {root, home, mount(3, 30, "/", "/home/ann/a/sub", "tmpfs"), mount(4, 30, "/", "/home/ann/view", "tmpfs")},
       "/home/ann/view/x",
       4,
       {{"/home/ann/a/sub/x"}}},
      {"a tmpfs bound twice, the second bound from the first",
       {root, home, mount(3, 30, "/", "/home/ann/a/sub", "tmpfs"), mount(4, 30, "/", "/home/ann/v1", "tmpfs"),
        mount(5, 30, "/", "/home/ann/view", "tmpfs")},
       "/home/ann/view/x",
       5,
       {{"/home/ann/a/sub/x", "/home/ann/v1/x"}}},
      {"a folder of a tmpfs bound elsewhere",
       {root, home, mount(3, 30, "/", "/home/ann/a/sub", "tmpfs"), mount(4, 30, "/in", "/home/ann/view", "tmpfs")},
       "/home/ann/view/x",
       4,
       {{"/home/ann/a/sub/in/x"}}},
      {"an overlay's upper and lower folders",
       {root, home, overlay(3, "/home/ann/view", {"/home/ann/a/up", "/home/ann/b/lo"})},
       "/home/ann/view/d/x",
       3,
       {{"/home/ann/a/up/d/x", "/home/ann/b/lo/d/x"}}},
      {"a bind mount of an overlay's lower folder",
       {root, home, mount(3, 20, "/ann/a", "/srv/a"), overlay(4, "/home/ann/view", {"/home/ann/up", "/srv/a/lo"})},
       "/home/ann/view/x",
       4,
       {{"/srv/a/lo/x", "/home/ann/a/lo/x"}}},
      {"an overlay's upper folder is shown by the overlay",
       {root, home, mount(3, 30, "/", "/mnt/t", "tmpfs"), overlay(4, "/home/ann/view", {"/mnt/t/up", "/l"})},
       "/mnt/t/up/x",
       3,
       {{"/home/ann/view/x"}}},
      {"a mount point's neighbour of one more letter is not inside it",
       {root, home, mount(3, 20, "/ann/a/sub", "/home/ann/view"), mount(4, 20, "/ann/a/sub", "/home/ann/viewer")},
       "/home/ann/viewer/x",
       4,
       {{"/home/ann/a/sub/x", "/home/ann/view/x"}}},
      {"a FUSE view: not known", {root, home, opaque(3, "/home/ann/view")}, "/home/ann/view/x", 3, std::nullopt},
      {"a mount the table does not list: not known", {root, home}, "/home/ann/x", 7, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scan::MountViews views(c.table, 2);
    const auto got = views.spellings(c.path, c.on);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    for (const auto& w : *c.want)
      EXPECT_NE(std::find(got->begin(), got->end(), w), got->end()) << w << " missing";
    EXPECT_EQ(std::find(got->begin(), got->end(), c.path), got->end()) << "the path itself is no other spelling";
  }
}

// A mount a folder of the file system does not show gives no spelling: a
// bind mount of a folder beside the path's, or one of another file system.
TEST(MountViews, MountsThatDoNotShowThePathGiveNoSpelling) {
  const std::vector<Mount> table = {mount(1, 10, "/", "/"), mount(2, 20, "/", "/home"),
                                    mount(3, 20, "/ann/a/sub", "/home/ann/view"),
                                    mount(4, 20, "/ann/b", "/home/ann/other"), mount(5, 30, "/ann/a/sub", "/x")};
  const scan::MountViews views(table, 2);
  const auto got = views.spellings("/home/ann/view/x", 3);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (std::vector<std::string>{"/home/ann/a/sub/x"}));
}

Mount fuse(uint64_t id, std::string point, std::string type, std::string source) {
  Mount m = mount(id, 800 + id, "/", std::move(point), std::move(type));
  m.source = std::move(source);
  m.opaque = true;
  return m;
}

// A bindfs view names the folder it shows as its source: a path on it is
// spelled through that folder (only to keep more). No other FUSE type's
// source is taken, nor one that is no absolute path.
TEST(MountViews, ABindfsViewIsSpelledThroughTheFolderItShows) {
  const Mount root = mount(1, 10, "/", "/");
  const Mount home = mount(2, 20, "/", "/home");
  struct Case {
    const char* what;
    std::vector<Mount> table;
    std::string path;
    uint64_t on;
    std::vector<std::string> want;
  } cases[] = {
      {"bindfs as the table lists it", {root, home, fuse(3, "/home/ann/view", "fuse", "/home/ann/a")},
       "/home/ann/view/d/x", 3, {"/home/ann/a/d/x"}},
      {"bindfs with its subtype", {root, home, fuse(3, "/home/ann/view", "fuse.bindfs", "/home/ann/a")},
       "/home/ann/view/x", 3, {"/home/ann/a/x"}},
      {"the view's own top folder", {root, home, fuse(3, "/home/ann/view", "fuse", "/home/ann/a")},
       "/home/ann/view", 3, {"/home/ann/a"}},
      {"a view of a view",
       {root, home, fuse(3, "/home/ann/v1", "fuse", "/home/ann/a"), fuse(4, "/home/ann/view", "fuse", "/home/ann/v1")},
       "/home/ann/view/x", 4, {"/home/ann/v1/x", "/home/ann/a/x"}},
      {"sshfs", {root, home, fuse(3, "/home/ann/view", "fuse.sshfs", "ann@host:/home/ann/a")}, "/home/ann/view/x", 3,
       {}},
      {"another FUSE type with a folder for its source",
       {root, home, fuse(3, "/home/ann/view", "fuse.mergerfs", "/home/ann/a")}, "/home/ann/view/x", 3, {}},
      {"a source that is no absolute path", {root, home, fuse(3, "/home/ann/view", "fuse", "a")}, "/home/ann/view/x",
       3, {}},
      {"a bind mount: spelled as any mount is", {root, home, mount(3, 20, "/ann/a", "/home/ann/view")},
       "/home/ann/view/x", 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scan::MountViews views(c.table, 2);
    EXPECT_EQ(views.through_sources(c.path, c.on), c.want);
    // What may go is never decided by it: a request on the view stays unknown.
    if (c.table.back().opaque) {
      EXPECT_FALSE(views.spellings(c.path, c.on).has_value());
    }
  }
}

}  // namespace

// One folder bound more often than an ordinary system binds one: the
// spellings past those followed may hold the kept one, so none is known.
TEST(MountViews, PastTheSpellingsFollowedNoneIsKnown) {
  for (int binds : {200, 300}) {
    SCOPED_TRACE(std::to_string(binds) + " binds");
    std::vector<Mount> table = {mount(1, 10, "/", "/"), mount(2, 20, "/", "/home"),
                                mount(3, 30, "/", "/home/ann/t", "tmpfs")};
    for (int i = 0; i < binds; ++i)
      table.push_back(mount(10 + i, 30, "/", "/home/ann/b/" + std::to_string(i), "tmpfs"));
    // The kept folder's mount of it, listed last.
    table.push_back(mount(9999, 30, "/", "/home/ann/a/sub", "tmpfs"));
    const scan::MountViews views(table, 2);
    const auto got = views.spellings("/home/ann/b/" + std::to_string(binds - 1) + "/x", 10 + binds - 1);
    ASSERT_EQ(got.has_value(), binds == 200);
    if (got) EXPECT_NE(std::find(got->begin(), got->end(), "/home/ann/a/sub/x"), got->end());
  }
}
