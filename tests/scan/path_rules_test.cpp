#include "scan/path_rules.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/paths.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using namespace std::chrono_literals;

TEST(HomeDir, TakesHomeUnchangedAndFailsWithoutIt) {
  {
    support::ScopedEnv h("HOME", "/Users/ann/");
    auto r = scan::home_dir();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "/Users/ann/");
  }
  {
    support::ScopedEnv h("HOME", "");
    auto r = scan::home_dir();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "");
  }
  for (std::optional<std::string> bad : {std::optional<std::string>(), std::optional<std::string>("/Users/\xFF")}) {
    support::ScopedEnv h("HOME", bad);
    auto r = scan::home_dir();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Could not find HOME directory");
  }
}

TEST(LibraryFolders, JoinLikePaths) {
  EXPECT_EQ(scan::app_support("/Users/ann", "Code/Cache"), "/Users/ann/Library/Application Support/Code/Cache");
  EXPECT_EQ(scan::library_caches("/Users/ann/", "com.apple.Safari"), "/Users/ann/Library/Caches/com.apple.Safari");
  EXPECT_EQ(scan::library_caches("/Users/ann", "/abs"), "/abs");  // an absolute name replaces the rest
}

TEST(StrictlyUnder, Table) {
  struct Case {
    const char* path;
    const char* base;
    bool inside;
  } cases[] = {
      {"/Users/ann/x", "/Users/ann", true},
      {"/Users/ann/x/y", "/Users/ann", true},
      {"/Users/ann", "/Users/ann", false},
      {"/Users/ann/", "/Users/ann", false},
      {"/Users/annx", "/Users/ann", false},
      {"/Users/ann/x", "/Users/ann/", true},
      {"/Users/ann/x", "/Users/ann///", true},
      {"/Users/ann/", "/Users/ann/", false},
      {"/Users/Ann/x", "/Users/ann", false},
      {"/x", "/", false},
      {"/x", "", false},
      {"/x", "///", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::strictly_under(c.path, c.base), c.inside) << c.path << " under " << c.base;
}

TEST(CleanPathIsAllowed, Table) {
  const std::string home = "/Users/ann";
  const std::vector<std::string> roots = {"/Volumes/Data", "/Volumes/Work/"};
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/Users/ann/Library/Caches/com.x", true},
      {"/Users/ann/Library/Caches/com.x/", true},  // one trailing "/" is fine
      {"/Users/ann/.cache", true},                 // a dot file, not a "." component
      {"/Users/ann/...", true},
      {"/Users/ann", false},
      {"/Users/ann/", false},
      {"/Users/ann/..", false},
      {"/Users/ann/Library/../../bob", false},
      {"/Users/ann/Library/..", false},
      // Each of these names the home folder or a volume itself (or a place
      // other than the text suggests) and must never pass as inside it.
      {"/Users/ann/.", false},
      {"/Users/ann//", false},
      {"/Users/ann/./", false},
      {"/Users/ann/./Library", false},
      {"/Users/ann//Library", false},
      {"/Users/ann/Library//", false},
      {"/Volumes/Data/.", false},
      {"/Volumes/Data//", false},
      {"/Library/Logs/.", false},
      {"Users/ann/Library", false},  // not absolute
      {"", false},
      {"/", false},
      {"/Library/Logs", false},
      {"/Library/Logs/", false},
      {"/Library/Logs/DiagnosticReports/x.crash", true},
      {"/Library/LogsX/a", false},
      {"/Volumes/Data", false},
      {"/Volumes/Data/", false},
      {"/Volumes/Data/projects/app", true},
      {"/Volumes/Work/node_modules", true},
      {"/Volumes/Other/x", false},
      {"/Users/bob/Library", false},
      {"/etc/passwd", false},
      {"/Applications/Install macOS Sonoma.app", false},  // no such app here
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan::clean_path_is_allowed(c.path, home, roots), c.allowed) << c.path;

  // A NUL byte cuts the path short at the system: "/Users/ann/.\0" would be
  // the home folder itself.
  for (const std::string& p : {std::string("/Users/ann/.\0", 13), std::string("/Users/ann/x/..\0", 16),
                               std::string("/Users/ann/x\0", 13)})
    EXPECT_FALSE(scan::clean_path_is_allowed(p, home, roots)) << p;

  // An empty home (HOME set but empty) contains nothing.
  EXPECT_FALSE(scan::clean_path_is_allowed("/Users/ann/x", "", {}));
  EXPECT_FALSE(scan::clean_path_is_allowed("/x", "/", {}));
}

// A home folder on an attached volume: every base that admits paths there
// (the volume, the home) would admit the home itself or the folder holding
// every user's home. Neither, nor the volume, is ever removable, whether
// written plainly or reached through a link, a spelling of the home or of
// the root.
TEST(CleanPathIsAllowed, HomeOnAVolumeAndEveryFolderAboveItAreRefused) {
  support::FakeHome h(false);
  const std::string vol = h.dir(h.root() + "/vol");
  const std::string home = h.dir(vol + "/Users/me");
  h.dir(vol + "/Users/other/Documents");
  h.dir(home + "/Library/Caches/x");
  h.symlink(home + "/up", vol + "/Users");        // a link inside the home to the folder above it
  h.symlink(home + "/home-link", home);          // a link to the home: only the link itself would go
  h.symlink(h.root() + "/alias", vol + "/Users");  // the home written through a link
  h.symlink(h.root() + "/vol-link", vol);          // a root written through a link
  const std::vector<std::string> roots = {vol};
  struct Case {
    std::string path;
    std::string home;
    std::vector<std::string> roots;
    bool allowed;
  } cases[] = {
      {home, home, roots, false},
      {home + "/", home, roots, false},
      {vol + "/Users", home, roots, false},
      {vol + "/Users/", home, roots, false},
      {vol, home, roots, false},
      {vol + "/", home, roots, false},
      {home + "/up/me", home, roots, false},         // the home through the link
      {home + "/up/me/", home, roots, false},
      {home + "/up/me/up", home, roots, true},       // that link itself
      {home + "/home-link", home, roots, true},
      {home + "/Library/Caches/x", home, roots, true},
      {vol + "/Users/other/Documents", home, roots, true},  // inside the volume, as before
      {vol + "/Users/other", home, roots, true},
      // The home as HOME may spell it.
      {home, home + "/", roots, false},
      {vol + "/Users", home + "/", roots, false},
      {home, vol + "//Users/./me", roots, false},
      {vol + "/Users", vol + "//Users/./me//", roots, false},
      {home, h.root() + "/alias/me", roots, false},
      {vol + "/Users", h.root() + "/alias/me", roots, false},
      {vol, h.root() + "/alias/me", roots, false},
      // The root as `mount` may spell it.
      {vol, home, {vol + "/"}, false},
      {h.root() + "/vol-link/Users", home, {h.root() + "/vol-link"}, false},
      {h.root() + "/vol-link/Users/me", home, {h.root() + "/vol-link"}, false},
      {h.root() + "/vol-link/Users/me/x", home, {h.root() + "/vol-link"}, true},
      // A root inside the home is not removable either.
      {vol, h.root(), roots, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan::clean_path_is_allowed(c.path, c.home, c.roots), c.allowed)
        << c.path << " with home " << c.home << " and root " << c.roots[0];

  // Browsing is another matter: the folders above the home may be listed.
  EXPECT_TRUE(scan::path_is_inside_bases(vol + "/Users", home, roots));
}

// `mount` as a Mac with an external disk, a network share, a mounted
// installer image and a Time Machine disk prints it.
const char* kMacMount =
    "/dev/disk3s1s1 on / (apfs, sealed, local, read-only, journaled)\n"
    "devfs on /dev (devfs, local, nobrowse)\n"
    "/dev/disk3s6 on /System/Volumes/VM (apfs, local, noexec, journaled, noatime, nobrowse)\n"
    "/dev/disk3s5 on /System/Volumes/Data (apfs, local, journaled, nobrowse, protect)\n"
    "map auto_home on /System/Volumes/Data/home (autofs, automounted, nobrowse)\n"
    "/dev/disk5s1 on /Volumes/Untitled (apfs, local, nodev, nosuid, journaled, noowners)\n"
    "/dev/disk6s2 on /Volumes/My Passport (exfat, local, nodev, nosuid, noowners)\r\n"
    "/dev/disk7s1 on /Volumes/Install macOS Sonoma (hfs, local, nodev, nosuid, read-only, noowners, quarantine, "
    "mounted by ann)\n"
    "//ann@nas._smb._tcp.local/share on /Volumes/share (smbfs, nodev, nosuid, mounted by ann)\n"
    "/dev/disk9s1 on /Volumes/Disk (on USB) (apfs, local, journaled)\n"
    "/dev/disk10s1 on /Volumes/Localish (apfs, nonlocal, journaled)\n"
    "garbage line without markers\n"
    "/dev/disk11 on /Volumes/X\n"
    "x (apfs, local) on /Volumes/Backwards\n"
    "/dev/disk5s1 on /Volumes/Untitled (apfs, local, nodev, nosuid, journaled, noowners)";

// Each name under /Volumes a mount of its own (a root is a volume only as
// a mount point); false when the system does not let the test mount.
bool mount_volumes(clean_support::OwnMounts& mounts, std::initializer_list<std::string> names) {
  if (!mounts.tmpfs("/Volumes")) return false;
  for (const auto& n : names)
    if (!mounts.tmpfs("/Volumes/" + n)) return false;
  return true;
}

TEST(ScannableVolumeRoots, ParsesRecordedMacOutputThroughMount) {
  clean_support::OwnMounts mounts;
  if (!mount_volumes(mounts, {"Untitled", "My Passport", "Install macOS Sonoma", "share", "Disk (on USB)", "Localish",
                              "X", "Backwards"}))
    GTEST_SKIP() << "this system does not allow a test to mount";
  support::FakeTools tools;
  tools.add("mount", kMacMount, 1);  // the exit status is ignored
  EXPECT_EQ(scan::scannable_volume_roots(),
            (std::vector<std::string>{"/Volumes/Untitled", "/Volumes/My Passport", "/Volumes/Disk (on USB)",
                                      "/Volumes/Untitled"}));
  EXPECT_EQ(tools.calls("mount"), (support::Calls{{}}));
}

// Every root `mount` can give lies in /Volumes: while that folder holds
// nothing (as on Linux, where it is missing) the tool is not asked.
TEST(ScannableVolumeRoots, MountIsAskedOnlyWhileVolumesHoldsSomething) {
  clean_support::OwnMounts mounts;
  if (!mounts.tmpfs("/Volumes")) GTEST_SKIP() << "this system does not allow a test to mount";
  support::FakeTools tools;
  tools.add("mount", "/dev/d1 on /Volumes/A (apfs, local)\n");
  EXPECT_EQ(scan::scannable_volume_roots(), std::vector<std::string>{});
  EXPECT_EQ(tools.calls("mount"), support::Calls{});
  // A plain folder is enough to ask: what the listing names is checked as always.
  ASSERT_TRUE(base::make_dirs("/Volumes/A", 0755).ok());
  EXPECT_EQ(scan::scannable_volume_roots(), std::vector<std::string>{});
  ASSERT_TRUE(mounts.tmpfs("/Volumes/A"));
  EXPECT_EQ(scan::scannable_volume_roots(), std::vector<std::string>{"/Volumes/A"});
  EXPECT_EQ(tools.calls("mount"), (support::Calls{{}, {}}));
}

TEST(ScannableVolumeRoots, ARootIsOnePlainNameBelowVolumesKeptAsBytes) {
  const std::string out =
      "/dev/d1 on /Volumes/ (apfs, local)\n"
      "/dev/d2 on /Volumes// (apfs, local)\n"
      "/dev/d3 on /Volumes/. (apfs, local)\n"
      "/dev/d4 on /Volumes/.. (apfs, local)\n"
      "/dev/d5 on /Volumes/a/b (apfs, local)\n"
      "/dev/d6 on /Volumes//x (apfs, local)\n"
      "/dev/d7 on /Volumes/caf\xE9 (apfs, local)\n"
      "/dev/d8 on /Volumes/Data (apfs, local)\n";
  clean_support::OwnMounts mounts;
  if (!mount_volumes(mounts, {"a", "a/b", "x", "caf\xE9", "Data"}))
    GTEST_SKIP() << "this system does not allow a test to mount";
  EXPECT_EQ(scan::parse_scannable_volume_roots(out),
            (std::vector<std::string>{"/Volumes/caf\xE9", "/Volumes/Data"}));
}

TEST(CleanPathIsAllowed, VolumeRootsAreComparedAsTheyAre) {
  const std::string home = "/Users/ann";
  // A root not written plainly admits nothing (the volume list gives none:
  // see ARootIsOnePlainNameBelowVolumesKeptAsBytes).
  for (const char* root : {"/Volumes//", "//", "/", "/Volumes/.", "/Volumes/./", "/Volumes/a/..", "/Volumes/a/../b"})
    for (const char* path : {"/Volumes/Other/x", "/Volumes/a/b/c", "/Volumes/b/c", "/Users/bob/x", "/etc/passwd"})
      EXPECT_FALSE(scan::clean_path_is_allowed(path, home, {root})) << path << " with root " << root;
  // A name that is not UTF-8 is matched byte for byte, never through its
  // replacement text (which names another folder).
  const std::vector<std::string> latin1 = {"/Volumes/caf\xE9"};
  EXPECT_TRUE(scan::clean_path_is_allowed("/Volumes/caf\xE9/x", home, latin1));
  EXPECT_FALSE(scan::clean_path_is_allowed("/Volumes/caf\xEF\xBF\xBD/x", home, latin1));
  EXPECT_FALSE(scan::clean_path_is_allowed("/Volumes/caf\xE8/x", home, latin1));
}

TEST(ScannableVolumeRoots, EmptyWhenMountCannotStart) {
  support::FakeTools tools;
  tools.isolate();
  EXPECT_TRUE(scan::scannable_volume_roots().empty());
}

TEST(ScannableVolumeRoots, TimeMachineDisksAreLeftOut) {
  support::FakeHome h(false);
  clean_support::OwnMounts mounts;
  if (!mount_volumes(mounts, {"plain", "tm", "tm2", "tm3", "dangling"}))
    GTEST_SKIP() << "this system does not allow a test to mount";
  h.dir("/Volumes/tm/Backups.backupdb");
  h.file("/Volumes/tm2/.com.apple.TimeMachine.supported");
  h.symlink("/Volumes/tm3/Backups.backupdb", "/Volumes/plain");                  // followed: a folder
  h.symlink("/Volumes/dangling/Backups.backupdb", "/Volumes/plain/nothing-here");  // followed: nothing
  std::string out;
  for (const char* v : {"plain", "tm", "tm2", "tm3", "dangling"})
    out += std::string("/dev/disk4s1 on /Volumes/") + v + " (apfs, local, journaled)\n";
  EXPECT_EQ(scan::parse_scannable_volume_roots(out), (std::vector<std::string>{"/Volumes/plain", "/Volumes/dangling"}));
}

class IsSafePath : public testing::Test {
 protected:
  void SetUp() override {
    fake = base::install_fake_clock();
    fake->unix_start_nanos += 500'000'000;  // half a second past a whole second
  }
  void TearDown() override { base::reset_clock(); }
  std::shared_ptr<base::FakeClock> fake;
};

TEST_F(IsSafePath, RecentAntigravityStateIsInUse) {
  support::FakeHome h;
  const int64_t now = base::unix_now();
  std::string p = h.file(".gemini/antigravity-ide/state.db", "x");
  struct Case {
    int64_t age;  // whole seconds before now; the clock stands half a second later
    bool safe;
  } cases[] = {{0, false}, {7199, false}, {7200, true}, {86400, true}, {-5, true}};
  for (const auto& c : cases) {
    h.set_mtime(p, now - c.age);
    EXPECT_EQ(scan::is_safe_path(p), c.safe) << "modified " << c.age << ".5 s ago";
  }

  // Only paths holding both names are tested at all, and a missing one is safe.
  std::string other = h.file(".gemini/other/state.db", "x");
  std::string ide = h.file("antigravity-ide/state.db", "x");
  EXPECT_TRUE(scan::is_safe_path(other));
  EXPECT_TRUE(scan::is_safe_path(ide));
  EXPECT_TRUE(scan::is_safe_path(h.path(".gemini/antigravity-ide/missing")));

  // A link is followed to what it names.
  h.set_mtime(p, now - 10);
  std::string link = h.symlink(".gemini/antigravity-ide/link", p);
  h.set_mtime(link, now - 100000);
  EXPECT_FALSE(scan::is_safe_path(link));
}

}  // namespace
