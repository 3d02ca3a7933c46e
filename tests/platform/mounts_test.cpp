// The kernel's mount table read line by line: each mount's device, the
// folder of its file system it shows, where, and an overlay's folders, with
// the table's escapes (and overlay's own) undone.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "platform/linux/linux.h"

namespace {

using platform::linux_os::parse_mount_table;

TEST(MountTable, EachLineGivesItsMountWithEscapesUndone) {
  struct Case {
    const char* line;
    uint64_t id;
    unsigned major, minor;
    std::string root, point, fs_type, source;
    std::vector<std::string> layers;
    bool opaque;
  } cases[] = {
      {"28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", 28, 254, 0, "/", "/", "ext4", "/dev/vda", {}, false},
      // A bind mount shows a folder of its file system; spaces, tabs,
      // newlines and backslashes in names come escaped.
      {"74 47 254:0 /home/ann/a/sub /home/ann/my\\040view rw - ext4 /dev/vda rw", 74, 254, 0, "/home/ann/a/sub",
       "/home/ann/my view", "ext4", "/dev/vda", {}, false},
      {"75 47 254:0 /a\\012b /x\\011y\\134z rw shared:3 master:1 - ext4 /dev/vda rw", 75, 254, 0, "/a\nb",
       "/x\ty\\z", "ext4", "/dev/vda", {}, false},
      // bindfs: FUSE shows what its program chooses.
      {"46 28 0:41 / /home/ann/view rw,nosuid,nodev - fuse /home/ann/a/sub rw,user_id=1000,group_id=1000", 46, 0,
       41, "/", "/home/ann/view", "fuse", "/home/ann/a/sub", {}, true},
      {"47 28 0:42 / /home/ann/remote rw - fuse.sshfs ann@host: rw", 47, 0, 42, "/", "/home/ann/remote", "fuse.sshfs",
       "ann@host:", {}, true},
      {"48 28 0:43 / /home/ann/nas rw - nfs4 nas:/export rw", 48, 0, 43, "/", "/home/ann/nas", "nfs4", "nas:/export",
       {}, true},
      // FUSE naming a block device (NTFS through ntfs-3g on a stick, or any
      // program root mounts so): what it shows is still its program's.
      {"49 28 0:44 / /media/ann/STICK rw - fuseblk /dev/sdb1 rw,user_id=0", 49, 0, 44, "/", "/media/ann/STICK",
       "fuseblk", "/dev/sdb1", {}, true},
      // The kernel's own drivers for such sticks show the device's content.
      {"50 28 8:17 / /media/ann/CARD rw - exfat /dev/sdb1 rw", 50, 8, 17, "/", "/media/ann/CARD", "exfat",
       "/dev/sdb1", {}, false},
      {"51 28 8:18 / /media/ann/DISK rw - ntfs3 /dev/sdb2 rw", 51, 8, 18, "/", "/media/ann/DISK", "ntfs3",
       "/dev/sdb2", {}, false},
      // Overlays: the upper folder first, then the lower ones; a comma or a
      // space in a folder's name comes escaped, and overlay's own "\:" and
      // "\," are undone.
      {"69 47 0:45 / /home/ann/ovl rw - overlay overlay rw,lowerdir=/l1:/l2,upperdir=/home/ann/up,workdir=/w", 69, 0,
       45, "/", "/home/ann/ovl", "overlay", "overlay", {"/home/ann/up", "/l1", "/l2"}, false},
      {"70 47 0:46 / /o rw - overlay overlay rw,lowerdir=/tmp/lo\\134\\054w:/tmp/c\\134:d:/tmp/s\\040p,"
       "upperdir=/tmp/u\\054p,workdir=/tmp/w",
       70, 0, 46, "/", "/o", "overlay", "overlay", {"/tmp/u,p", "/tmp/lo,w", "/tmp/c:d", "/tmp/s p"}, false},
      {"71 47 0:47 / /o2 ro - overlay overlay ro,lowerdir+=/a,lowerdir+=/b,datadir+=/d", 71, 0, 47, "/", "/o2",
       "overlay", "overlay", {"/a", "/b", "/d"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto got = parse_mount_table(std::string(c.line) + "\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, c.id);
    EXPECT_EQ(got[0].device, static_cast<uint64_t>(makedev(c.major, c.minor)));
    EXPECT_EQ(got[0].root, c.root);
    EXPECT_EQ(got[0].point, c.point);
    EXPECT_EQ(got[0].fs_type, c.fs_type);
    EXPECT_EQ(got[0].source, c.source);
    EXPECT_EQ(got[0].layers, c.layers);
    EXPECT_EQ(got[0].opaque, c.opaque);
  }
}

TEST(MountTable, MalformedLinesAreLeftOut) {
  const char* lines[] = {
      "",
      "short line",
      "x 1 254:0 / / rw - ext4 /dev/vda rw",        // no id
      "28 1 254 / / rw - ext4 /dev/vda rw",         // no minor number
      "28 1 254:0:1 / / rw - ext4 /dev/vda rw",     // a third number
      "28 1 a:b / / rw - ext4 /dev/vda rw",         // not numbers
      "28 1 254:0 / / rw shared:1 master:2 ext4 x",  // no separator
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(parse_mount_table(std::string(line) + "\n").empty());
  }
  // Well-formed lines around them still count.
  EXPECT_EQ(parse_mount_table("short\n28 1 254:0 / / rw - ext4 /dev/vda rw\nx\n").size(), 1u);
}

}  // namespace
