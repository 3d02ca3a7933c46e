// Drives attached the Linux way, mounted at /media/$USER/NAME or
// /run/media/$USER/NAME, are volumes with every rule a volume has: the
// picker, the choice, the clean's whitelist, their own Trash (moves by one
// rename, the Trash row, emptying) and the explorer. Tested in a mount
// namespace of the test's own, with a tmpfs at each place.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/clean.h"
#include "app/empty_trash.h"
#include "app/explorer.h"
#include "app/prescan.h"
#include "app/scan_run.h"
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

  // The clean, of what Explore Disk listed there: deleted there, or moved by
  // one rename to the drive's own Trash, its record holding the path
  // relative to the drive.
  ASSERT_TRUE(explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), stick).ok());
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
        ASSERT_TRUE(explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), stick).ok());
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
  ASSERT_TRUE(explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), stick).ok());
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

namespace {

// A scan offers a drive's build output; between the scan and the clean the
// drive may be put away and another mounted at the same place, under the
// same name (sticks keep their maker's label, a camera's cards share one):
// the stored paths then name that drive's files. The clean acts only on the
// mounting the scan searched, or Explore Disk listed, and says so otherwise.
TEST(LinuxDrives, PathsOnADriveThatChangedSinceTheScanAreLeft) {
  const std::string user = account_name();
  ASSERT_FALSE(user.empty());
  const std::string stick = "/media/" + user + "/STICK", hold = "/media/hold";
  const std::string dist = stick + "/proj/dist";
  enum class Seen { Scan, ScanWithoutIt, ListedProj, ListedOther };
  struct Case {
    const char* what;
    Seen seen;
    // After the scan or the listing, before the clean: the drive or the
    // record changed; false when that could not be done.
    std::function<bool(clean_support::OwnMounts&, support::FakeHome&, const std::string& record)> change;
    bool cleaned;
  };
  auto another_drive = [&](clean_support::OwnMounts& m, support::FakeHome& h, const std::string&) {
    if (!m.detach(stick) || !m.tmpfs(stick)) return false;
    h.file(dist + "/thesis.txt", "the thesis");
    h.file(stick + "/proj/package.json", "{}");
    return true;
  };
  auto write_record = [](const std::string& text) {
    return [text](clean_support::OwnMounts&, support::FakeHome& h, const std::string& record) {
      h.file(record, text);
      return true;
    };
  };
  auto nothing = [](clean_support::OwnMounts&, support::FakeHome&, const std::string&) { return true; };
  const std::vector<Case> cases = {
      {"the same drive, as the scan saw it", Seen::Scan, nothing, true},
      {"another drive at the same place", Seen::Scan, another_drive, false},
      {"the same file system, mounted there again", Seen::Scan,
       [&](clean_support::OwnMounts& m, support::FakeHome&, const std::string&) {
         return m.bind(stick, hold) && m.detach(stick) && m.bind(hold, stick);
       },
       false},
      {"a drive the scan did not search", Seen::ScanWithoutIt, nothing, false},
      {"no record", Seen::Scan,
       [](clean_support::OwnMounts&, support::FakeHome&, const std::string& record) {
         return ::unlink(record.c_str()) == 0;
       },
       false},
      {"a record that is not JSON", Seen::Scan, write_record("{\"scanned\": [{\"pa"), false},
      {"a record of another form", Seen::Scan, write_record("{\"scanned\": {\"" + stick + "\": true}}"), false},
      {"a record that names the drive with another identity", Seen::Scan,
       write_record("{\"scanned\": [{\"path\": \"" + stick + "\", \"identity\": \"device 8:17 top 1\"}], "
                    "\"explored\": []}"),
       false},
      {"its folder listed in Explore Disk", Seen::ListedProj, nothing, true},
      {"another folder of it listed", Seen::ListedOther, nothing, false},
      {"its folder listed, then another drive at the same place", Seen::ListedProj, another_drive, false},
  };
  for (const Case& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (to_trash ? ", to the Trash" : ""));
      clean_support::CleanWorld w;
      support::FakeTools tools;
      tools.isolate();
      clean_support::OwnMounts mounts;
      if (!mounts.tmpfs("/media") || !mounts.tmpfs(stick)) GTEST_SKIP() << "this system does not allow a test to mount";
      w.home.file(stick + "/proj/package.json", "{}");
      w.home.file(dist + "/bundle.js", "built");
      w.home.dir(stick + "/other");
      const std::string mine = w.home.file(w.home.path(".cache/tool/blob"), "may go");
      w.app.volumes = std::make_shared<volumes::VolumeSelection>(
          c.seen == Seen::ScanWithoutIt ? std::vector<std::string>{} : std::vector<std::string>{stick});
      if (c.seen == Seen::Scan || c.seen == Seen::ScanWithoutIt) {
        auto scanned = app::start_scan(w.app, w.app.cancels->begin(), false, false, {});
        ASSERT_TRUE(scanned.ok()) << scanned.error();
        const bool offered = base::dump_json(scan::to_json(*scanned)).find("\"" + dist + "\"") != std::string::npos;
        EXPECT_EQ(offered, c.seen == Seen::Scan);
      } else {
        const std::string folder = c.seen == Seen::ListedProj ? stick + "/proj" : stick + "/other";
        ASSERT_TRUE(explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), folder).ok());
      }
      auto record = prescan::data_file(w.app, "seen_drives.json");
      ASSERT_TRUE(record.ok());
      ASSERT_TRUE(c.change(mounts, w.home, *record));
      const auto before = clean_support::snapshot(stick);

      const std::vector<std::string> paths = {dist, mine};
      auto r = app::clean_files(w.app, paths, to_trash ? std::optional(paths) : std::nullopt, false, {});
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_FALSE(support::exists(mine));  // the home folder is no drive
      std::vector<std::string> errors;
      for (const auto& e : r->errors) errors.push_back(e.path + "|" + e.error);
      if (c.cleaned) {
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_FALSE(support::exists(dist));
        EXPECT_EQ(support::exists(stick + "/.Trash-" + std::to_string(::getuid()) + "/files/dist/bundle.js"), to_trash);
      } else {
        EXPECT_EQ(errors, std::vector<std::string>{dist + "|" + app::kDriveUnseenText});
        EXPECT_EQ(clean_support::snapshot(stick), before);  // no Trash made there either
      }
      if (c.seen == Seen::ListedProj && !c.cleaned) {
        // A listing stored of the drive that was here is not shown for it.
        auto again = explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), stick + "/proj");
        ASSERT_TRUE(again.ok());
        EXPECT_FALSE(again->from_cache);
      }
    }
  }
}

}  // namespace

namespace {

// A stick or a card of FAT finds a name whatever its letters' case: "dcim"
// names the folder DCIM. A keep entry there keeps what the file system
// names by it, in whatever case a request writes it, whether or not it is
// there to be read; the folders above the mount point still tell case
// apart.
TEST(LinuxDrives, OnADriveThatFoldsCaseAKeepEntryHoldsEveryCaseOfItsName) {
  const std::string user = account_name();
  ASSERT_FALSE(user.empty());
  const std::string card = "/media/" + user + "/CARD";
  struct Case {
    const char* keep;     // below the card's mount point
    const char* request;  // the same
    bool to_trash;
    bool stays;
  };
  const Case cases[] = {
      {"dcim", "DCIM/100CANON", false, true},
      {"dcim", "DCIM/100CANON", true, true},
      {"dcim/100canon/img_0001.jpg", "DCIM/100CANON/IMG_0001.JPG", false, true},
      {"dcim/100canon/img_0001.jpg", "DCIM/100CANON/IMG_0001.JPG", true, true},
      {"dcim/100canon/img_0001.jpg", "DCIM", false, true},
      {"Dcim/100Canon/", "DCIM/100CANON/IMG_0002.JPG", false, true},
      {"DCIM", "DCIM/100CANON", false, true},
      {"café", "CAFÉ/menu.txt", false, true},
      // What the keep entry does not name goes.
      {"dcim", "Notes/a.txt", false, false},
      {"dcim/100canon/img_0001.jpg", "DCIM/100CANON/IMG_0002.JPG", false, false},
      {"dcim/100cano", "DCIM/100CANON", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keep ") + c.keep + ", clean " + c.request + (c.to_trash ? " to the Trash" : ""));
    clean_support::CleanWorld w;
    support::FakeTools tools;
    tools.isolate();
    clean_support::OwnMounts mounts;
    if (!mounts.tmpfs("/media", "16m")) GTEST_SKIP() << "this system does not allow a test to mount";
    if (!mounts.fat("/media/card.img", "CARD", card))
      GTEST_SKIP() << "no FAT stick can be made here (loop devices, the kernel's FAT driver or mkfs.vfat missing)";
    for (const char* f : {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG", "Notes/a.txt",
                          "CAFÉ/menu.txt"})
      w.home.file(card + "/" + f, f);
    ASSERT_TRUE(support::exists(card + "/dcim/100canon/img_0001.jpg"));
    ASSERT_TRUE(explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), card).ok());
    const auto before = clean_support::snapshot(card);

    const std::vector<std::string> paths = {card + "/" + c.request};
    auto r = app::clean_files(w.app, paths, c.to_trash ? std::optional(paths) : std::nullopt, true,
                              {card + "/" + c.keep});
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<std::string> errors;
    for (const auto& e : r->errors) errors.push_back(e.error);
    if (c.stays) {
      EXPECT_EQ(errors, std::vector<std::string>{app::kKeptText});
      EXPECT_EQ(clean_support::snapshot(card), before);
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{});
      EXPECT_FALSE(support::exists(paths[0]));
    }
  }
  // The mount point's own name is the system disk's, which tells case apart.
  clean_support::CleanWorld w;
  clean_support::OwnMounts mounts;
  if (!mounts.tmpfs("/media", "16m") || !mounts.fat("/media/card.img", "CARD", card)) return;
  w.home.file(card + "/DCIM/100CANON/IMG_0001.JPG", "photo");
  ASSERT_TRUE(explorer::explore_path(w.app, std::make_shared<scan::ScanControl>(), card).ok());
  auto r = app::clean_files(w.app, {card + "/DCIM"}, std::nullopt, true, {"/media/" + user + "/card/dcim"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->errors.size(), 0u);
  EXPECT_FALSE(support::exists(card + "/DCIM"));
}

}  // namespace

namespace {

// The Trash row measures every drive's Trash, chosen for the scan or not:
// what it offers there is cleaned while that drive is the one it measured.
TEST(LinuxDrives, ADriveTrashTheScanMeasuredIsCleanedOnlyOnThatDrive) {
  const std::string user = account_name();
  ASSERT_FALSE(user.empty());
  const std::string stick = "/media/" + user + "/STICK";
  const std::string files = stick + "/.Trash-" + std::to_string(::getuid()) + "/files";
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "another drive at the same place" : "the same drive");
    clean_support::CleanWorld w;
    support::FakeTools tools;
    tools.isolate();
    clean_support::OwnMounts mounts;
    if (!mounts.tmpfs("/media") || !mounts.tmpfs(stick)) GTEST_SKIP() << "this system does not allow a test to mount";
    w.home.file(files + "/old.txt", "thrown away");
    w.app.volumes = std::make_shared<volumes::VolumeSelection>(std::vector<std::string>{});
    auto scanned = app::start_scan(w.app, w.app.cancels->begin(), false, false, {});
    ASSERT_TRUE(scanned.ok()) << scanned.error();
    bool offered = false;
    for (const auto& i : scanned->trash.items) offered = offered || i.path == files;
    ASSERT_TRUE(offered);
    if (swapped) {
      ASSERT_TRUE(mounts.detach(stick) && mounts.tmpfs(stick));
      w.home.file(files + "/kept.txt", "still wanted");
    }
    auto r = app::clean_files(w.app, {files}, std::nullopt, false, {});
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<std::string> errors;
    for (const auto& e : r->errors) errors.push_back(e.error);
    EXPECT_EQ(errors, swapped ? std::vector<std::string>{app::kDriveUnseenText} : std::vector<std::string>{});
    EXPECT_EQ(support::exists(files), swapped);
  }
}

}  // namespace
