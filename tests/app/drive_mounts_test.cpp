// Drives attached the Linux way, mounted at /media/$USER/NAME or
// /run/media/$USER/NAME, are volumes with every rule a volume has: the
// picker, the choice, the clean's whitelist, their own Trash (moves by one
// rename, the Trash row, emptying) and the explorer. Tested in a mount
// namespace of the test's own, with a tmpfs at each place.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/clean.h"
#include "app/empty_trash.h"
#include "app/explorer.h"
#include "app/volumes.h"
#include "base/json.h"
#include "base/tool_runner.h"
#include "platform/linux/linux.h"
#include "scan/catalogue.h"
#include "scan/path_rules.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

std::string account_name() {
  struct passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : "";
}

TEST(LinuxDrives, DrivesMountedWhereLinuxMountsThemAreVolumes) {
  clean_support::CleanWorld w;
  w.app.volumes = std::make_shared<volumes::VolumeSelection>(std::vector<std::string>{});
  support::FakeTools tools;
  tools.isolate();  // no `mount`, `diskutil` or `df`: no /Volumes, fallback names
  const std::string user = account_name();
  ASSERT_FALSE(user.empty());
  const std::string stick = "/media/" + user + "/Stick", disk = "/run/media/" + user + "/Disk 2";
  clean_support::OwnMounts mounts;
  if (!mounts.tmpfs("/media") || !mounts.tmpfs(stick) || !mounts.tmpfs("/run") || !mounts.tmpfs(disk))
    GTEST_SKIP() << "this system does not allow a test to mount";
  // Mounts there that are no volumes: two names down, another account's
  // folder, the account's folder itself, a read-only drive.
  ASSERT_TRUE(mounts.tmpfs("/media/" + user + "/a/b"));
  ASSERT_TRUE(mounts.tmpfs("/media/someone-else/X"));
  ASSERT_TRUE(mounts.tmpfs("/run/media/" + user));
  ASSERT_TRUE(mounts.tmpfs(disk));  // mounted again under the account folder's own mount
  ASSERT_TRUE(mounts.tmpfs("/media/" + user + "/Locked"));
  ASSERT_EQ(::mount(nullptr, ("/media/" + user + "/Locked").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

  EXPECT_EQ(scan::scannable_volume_roots(), (std::vector<std::string>{stick, disk}));

  // The picker names each by its folder name and calls it external, as
  // the place it is mounted says; the system disk goes by its Linux name.
  // The choice keeps it.
  auto list = volumes::list_volumes(w.app);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Computer");
  EXPECT_FALSE(list[0].is_external);
  EXPECT_EQ(list[1].path, stick);
  EXPECT_EQ(list[1].name, "Stick");
  EXPECT_EQ(list[2].name, "Disk 2");
  EXPECT_TRUE(list[1].is_external);
  EXPECT_TRUE(list[2].is_external);
  EXPECT_TRUE(volumes::info_for(stick, false, false).is_external);
  ASSERT_TRUE(volumes::set_selected_volumes(w.app, {stick, "/media/" + user + "/Locked"}).ok());
  EXPECT_EQ(volumes::selected_roots(w.app), (std::vector<std::string>{stick}));

  // The clean: deleted there, or moved by one rename to the drive's own
  // Trash, its record holding the path relative to the drive.
  const std::string cache = w.home.file(stick + "/cache/blob", "may go");
  const std::string doc = w.home.file_of_size(stick + "/docs/a.bin", 8192);
  auto r = app::clean_files(w.app, {stick + "/cache", doc}, std::vector<std::string>{doc}, false, {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->errors.empty()) << r->errors[0].error;
  EXPECT_FALSE(support::exists(stick + "/cache"));
  const std::string trash = stick + "/.Trash-" + std::to_string(::getuid());
  EXPECT_EQ(support::read_text(trash + "/files/a.bin").size(), 8192u);
  EXPECT_NE(support::read_text(trash + "/info/a.bin.trashinfo").find("\nPath=docs/a.bin\n"), std::string::npos);

  // Its Trash in the Trash row and in the emptying.
  scan::ScanState state(std::make_shared<scan::ScanControl>(), "scan-progress");
  bool in_row = false;
  for (const auto& i : catalogue::scan_trash(w.home.home(), state, false).items)
    in_row = in_row || (i.path == trash + "/files" && i.size == 8192);
  EXPECT_TRUE(in_row);
  auto freed = app::empty_trash(w.app);
  ASSERT_TRUE(freed.ok()) << freed.error();
  EXPECT_EQ(*freed, 8192u);
  EXPECT_TRUE(clean_support::snapshot(trash + "/files").empty());
  EXPECT_TRUE(clean_support::snapshot(trash + "/info").empty());

  // The explorer takes the drive as a root.
  auto roots = explorer::explorer_roots();
  ASSERT_TRUE(roots.ok());
  EXPECT_EQ(*roots, (std::vector<std::string>{w.home.home(), stick, disk}));
  auto listing = explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), stick);
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_TRUE(listing->is_root);

  // What the list refuses stays refused.
  const std::string locked_other = w.home.file("/media/someone-else/X/x.txt", "theirs");
  auto refused = app::clean_files(w.app, {locked_other}, std::nullopt, true, {});
  ASSERT_TRUE(refused.ok());
  ASSERT_EQ(refused->errors.size(), 1u);
  EXPECT_EQ(refused->errors[0].error, app::kOutsideText);
  EXPECT_TRUE(support::exists(locked_other));
}

// The mount table as the kernel prints it: which lines are drives.
TEST(LinuxDrives, OnlyWritableLocalMountsOneNameBelowTheAccountFolder) {
  const std::string table =
      "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "30 22 8:17 / /media/ann/USB\\040Stick rw,nosuid,nodev,relatime shared:7 - vfat /dev/sdb1 rw,uid=1000\n"
      "31 22 8:18 / /media/ann/caf\\351 rw,relatime - ext4 /dev/sdb2 rw\n"
      "32 22 8:19 / /run/media/ann/Disk rw,relatime - exfat /dev/sdc1 rw\n"
      "33 22 8:20 / /media/ann/RO ro,relatime - ext4 /dev/sdd1 ro\n"
      "34 22 8:21 / /media/ann/SuperRO rw,relatime - ext4 /dev/sdd2 ro\n"
      "35 22 0:50 / /media/ann/share rw,relatime - cifs //nas/share rw\n"
      "36 22 0:51 / /media/ann/nfs rw,relatime - nfs4 nas:/x rw\n"
      "37 22 8:22 / /media/ann/a/b rw - ext4 /dev/sde1 rw\n"
      "38 22 8:23 / /media/bob/Theirs rw - ext4 /dev/sde2 rw\n"
      "39 22 8:24 / /media/ann rw - ext4 /dev/sde3 rw\n"
      "40 22 8:25 / /media/annie/X rw - ext4 /dev/sde4 rw\n"
      "41 22 8:26 / /media/ann/.. rw - ext4 /dev/sde5 rw\n"
      "42 22 8:27 / /mnt/ann/X rw - ext4 /dev/sde6 rw\n"
      "43 22 8:28 / /run/media/ann/Disk rw - ext4 /dev/sde7 rw\n"
      "short line\n";
  std::vector<std::string> got;
  for (const auto& m : platform::linux_os::drive_mounts(platform::linux_os::parse_mount_table(table), "ann"))
    got.push_back(std::to_string(m.id) + " " + m.point);
  EXPECT_EQ(got, (std::vector<std::string>{"30 /media/ann/USB Stick", "31 /media/ann/caf\xE9", "43 /run/media/ann/Disk"}));
  EXPECT_TRUE(platform::linux_os::drive_mounts(platform::linux_os::parse_mount_table(table), "").empty());
}

}  // namespace

namespace {

// A drive pulled out (umount -l) or replaced by another at the same place
// while a clean of many of its folders runs: the folders after that, which
// now name what lies under the mount point or on the other drive, stay.
TEST(LinuxDrives, ADriveThatChangesDuringACleanLosesNothingMore) {
  enum class Change { PulledOut, Replaced };
  for (Change change : {Change::PulledOut, Change::Replaced}) {
    for (bool ignore_failures : {true, false}) {
      for (bool to_trash : {false, true}) {
        SCOPED_TRACE(std::string(change == Change::PulledOut ? "pulled out" : "replaced") +
                     (ignore_failures ? ", failures ignored" : "") + (to_trash ? ", to the Trash" : ""));
        clean_support::CleanWorld w;
        support::FakeTools tools;
        tools.isolate();
        const std::string user = account_name();
        ASSERT_FALSE(user.empty());
        const std::string stick = "/media/" + user + "/Stick";
        clean_support::OwnMounts mounts;
        if (!mounts.tmpfs("/media")) GTEST_SKIP() << "this system does not allow a test to mount";
        constexpr int kFolders = 12, kChangeAt = 6;
        // The same names under the mount point, on the system's disk.
        for (int i = 0; i < kFolders; ++i) w.home.file(stick + "/f" + std::to_string(i) + "/under", "under");
        ASSERT_TRUE(mounts.tmpfs(stick));
        std::vector<std::string> paths;
        for (int i = 0; i < kFolders; ++i) {
          w.home.file(stick + "/f" + std::to_string(i) + "/on", "on drive");
          paths.push_back(stick + "/f" + std::to_string(i));
        }
        ASSERT_EQ(scan::scannable_volume_roots(), std::vector<std::string>{stick});
        bool changed = false;
        w.rec->on_event = [&](const platform::headless::Event& e) {
          if (changed || e.name != "clean-progress" || base::parse_json(e.payload)["path"] != paths[kChangeAt]) return;
          changed = true;
          ASSERT_TRUE(mounts.detach(stick));
          if (change == Change::Replaced) {
            ASSERT_TRUE(mounts.tmpfs(stick));
            for (int i = 0; i < kFolders; ++i)
              w.home.file(stick + "/f" + std::to_string(i) + "/other", "other drive");
          }
        };
        auto r = app::clean_files(w.app, paths, to_trash ? std::optional(paths) : std::nullopt, ignore_failures, {});
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_TRUE(changed);
        // Refused from the change on; by default the first refusal stops the
        // walk, as a failed removal does.
        std::vector<std::string> refused;
        for (const auto& e : r->errors)
          if (e.error == app::kDriveChangedText) refused.push_back(e.path);
        if (ignore_failures) {
          EXPECT_EQ(refused, std::vector<std::string>(paths.begin() + kChangeAt, paths.end()));
          EXPECT_EQ(r->errors.size(), refused.size());
        } else {
          EXPECT_EQ(refused, std::vector<std::string>{paths[kChangeAt]});
          EXPECT_EQ(r->untouched_paths, std::vector<std::string>(paths.begin() + kChangeAt + 1, paths.end()));
        }
        for (int i = 0; i < kFolders; ++i) {
          const std::string f = stick + "/f" + std::to_string(i);
          if (change == Change::Replaced) {
            EXPECT_EQ(support::read_text(f + "/other"), "other drive") << f;
          } else {
            EXPECT_EQ(support::read_text(f + "/under"), "under") << f;
          }
        }
      }
    }
  }
}

// A repository's dead refs on a drive pulled out during the clean: git would
// run in the repository of that name under the mount point.
TEST(LinuxDrives, DeadRefsOnADriveThatChangedDuringACleanAreLeft) {
  clean_support::CleanWorld w;
  const std::string user = account_name();
  ASSERT_FALSE(user.empty());
  const std::string stick = "/media/" + user + "/Stick";
  clean_support::OwnMounts mounts;
  if (!mounts.tmpfs("/media")) GTEST_SKIP() << "this system does not allow a test to mount";
  auto repo_with_dead_stash = [](const std::string& dir) {
    base::ToolRun made = base::run_tool(
        "sh", {"-c", "mkdir -p \"$1\" && cd \"$1\" && git init -q -b main . && echo a > a && git add a && git -c "
                     "user.name=T -c user.email=t@example.invalid commit -qm one && git update-ref refs/stash HEAD",
               "sh", dir});
    return made.success();
  };
  auto has_stash = [](const std::string& dir) {
    return base::run_tool("git", {"-C", dir, "for-each-ref"}).out.find("refs/stash") != std::string::npos;
  };
  ASSERT_TRUE(repo_with_dead_stash(stick + "/r1"));  // under the mount point, on the system's disk
  ASSERT_TRUE(mounts.tmpfs(stick));
  ASSERT_TRUE(repo_with_dead_stash(stick + "/r0"));
  ASSERT_TRUE(repo_with_dead_stash(stick + "/r1"));
  const std::vector<std::string> paths = {"gitrefs://" + stick + "/r0", "gitrefs://" + stick + "/r1"};
  ASSERT_EQ(scan::scannable_volume_roots(), std::vector<std::string>{stick});
  bool changed = false;
  w.rec->on_event = [&](const platform::headless::Event& e) {
    if (changed || e.name != "clean-progress" || base::parse_json(e.payload)["path"] != paths[1]) return;
    changed = true;
    ASSERT_TRUE(mounts.detach(stick));
  };
  auto r = app::clean_files(w.app, paths, std::nullopt, true, {});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(changed);
  ASSERT_EQ(r->errors.size(), 1u);
  EXPECT_EQ(r->errors[0].path + "|" + r->errors[0].error, paths[1] + "|" + app::kDriveChangedText);
  EXPECT_TRUE(has_stash(stick + "/r1"));
}

}  // namespace
