#include "app/empty_trash.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/prescan.h"
#include "app/clean.h"
#include "base/descriptors.h"
#include "platform/platform.h"
#include "scan/catalogue.h"
#include "scan/trash_move.h"
#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;

std::vector<std::string> trash_events(CleanWorld& w) {
  std::vector<std::string> out;
  for (const auto& e : w.rec->events_named("trash-emptied")) out.push_back(e.payload);
  return out;
}

TEST(EmptyTrash, FreesWhatCleanFilesMovedThere) {
  CleanWorld w;
  std::string f = w.home.file_of_size("Documents/a.bin", 8192);
  std::string d = w.home.dir("Documents/folder");
  w.home.file_of_size("Documents/folder/inner/b.bin", 4096);
  auto moved = app::clean_files(w.app, {f, d}, std::vector<std::string>{f, d}, false, {});
  ASSERT_TRUE(moved.ok());
  ASSERT_EQ(moved->trashed_bytes, 12288u);

  auto r = app::empty_trash(w.app);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 12288u);
  EXPECT_EQ(trash_events(w), std::vector<std::string>{"12288"});
  EXPECT_TRUE(clean_support::snapshot(w.trash_files()).empty());
  EXPECT_TRUE(clean_support::snapshot(w.trash_info()).empty());  // the records went with them
  EXPECT_FALSE(w.app.prescan->user_busy.load());
}

TEST(EmptyTrash, EmptyOrMissingTrashFreesZeroAndSaysSo) {
  CleanWorld w;
  auto missing = app::empty_trash(w.app);  // no Trash folder at all
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, 0u);
  w.home.dir(".local/share/Trash/files");
  auto empty = app::empty_trash(w.app);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, 0u);
  EXPECT_EQ(trash_events(w), (std::vector<std::string>{"0", "0"}));
}

// One entry fails (immutable): with bytes freed beside it the call succeeds;
// with nothing freed (only a zero-byte file besides) it fails and says why:
// the entry is marked unchangeable.
TEST(EmptyTrash, FailuresCountOnlyWhenNothingWasFreed) {
  struct Case {
    uint64_t other_size;
    bool ok;
  } cases[] = {{10 * 1024 * 1024, true}, {0, false}};
  for (const auto& c : cases) {
    CleanWorld w;
    std::string stuck = w.home.file(w.trash_files() + "/stuck", "x");
    w.home.file_of_size(w.trash_files() + "/other", c.other_size);
    clean_support::set_immutable(stuck, true);
    auto r = app::empty_trash(w.app);
    clean_support::set_immutable(stuck, false);
    EXPECT_FALSE(support::exists(w.trash_files() + "/other"));
    EXPECT_TRUE(support::exists(stuck));
    if (c.ok) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, c.other_size);
      EXPECT_EQ(trash_events(w), std::vector<std::string>{std::to_string(c.other_size)});
    } else {
      ASSERT_FALSE(r.ok());
      std::string marked = platform::texts().clean_unchangeable;
      EXPECT_EQ(r.error(), marked.replace(marked.find("{path}"), 6, stuck));
      EXPECT_TRUE(trash_events(w).empty());
    }
  }
}

TEST(EmptyTrash, LinksAreRemovedAsLinksAndALinkedTrashIsLeftAlone) {
  CleanWorld w;
  std::string target = w.home.dir(w.home.root() + "/elsewhere");
  w.home.file(w.home.root() + "/elsewhere/precious", "data");
  w.home.file(w.home.root() + "/elsewhere/dir/more", "data");
  auto before = clean_support::snapshot(target);
  w.home.symlink(w.trash_files() + "/link-to-elsewhere", target);
  auto r = app::empty_trash(w.app);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(support::exists(w.trash_files() + "/link-to-elsewhere"));
  EXPECT_EQ(clean_support::snapshot(target), before);

  // The Trash folder itself a link: passed over, as a folder that cannot be
  // listed.
  ::rmdir(w.trash_files().c_str());
  w.home.symlink(w.trash_files(), target);
  auto r2 = app::empty_trash(w.app);
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(*r2, 0u);
  EXPECT_EQ(clean_support::snapshot(target), before);
}

// A Trash entry deleted for good by a clean takes its record along, so the
// next item of that name keeps its own name.
TEST(EmptyTrash, DeletingATrashEntryTakesItsRecord) {
  CleanWorld w;
  std::string first = w.home.file("Documents/note.txt", "one");
  ASSERT_TRUE(app::clean_files(w.app, {first}, std::vector<std::string>{first}, false, {}).ok());
  ASSERT_TRUE(support::exists(w.trash_info() + "/note.txt.trashinfo"));
  const std::string entry = w.trash_files() + "/note.txt";
  auto r = app::clean_files(w.app, {entry}, std::nullopt, false, {});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->errors.empty());
  EXPECT_FALSE(support::exists(entry));
  EXPECT_FALSE(support::exists(w.trash_info() + "/note.txt.trashinfo"));

  std::string second = w.home.file("Documents/note.txt", "two");
  ASSERT_TRUE(app::clean_files(w.app, {second}, std::vector<std::string>{second}, false, {}).ok());
  EXPECT_EQ(support::read_text(entry), "two");
  EXPECT_TRUE(support::exists(w.trash_info() + "/note.txt.trashinfo"));
}

// Emptying the Trash also removes records whose entry is gone; the record of
// an entry that could not be removed stays, and so does what is no record.
TEST(EmptyTrash, RemovesOrphanedRecords) {
  CleanWorld w;
  w.home.file(w.trash_info() + "/gone.trashinfo", "[Trash Info]\nPath=/x/gone\n");
  w.home.file(w.trash_info() + "/notes.txt", "not a record");
  std::string stuck = w.home.file(w.trash_files() + "/stuck", "x");
  w.home.file(w.trash_info() + "/stuck.trashinfo", "[Trash Info]\nPath=/x/stuck\n");
  w.home.file_of_size(w.trash_files() + "/other", 8192);
  w.home.file(w.trash_info() + "/other.trashinfo", "[Trash Info]\nPath=/x/other\n");
  clean_support::set_immutable(stuck, true);
  auto r = app::empty_trash(w.app);
  clean_support::set_immutable(stuck, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(support::exists(w.trash_info() + "/gone.trashinfo"));
  EXPECT_FALSE(support::exists(w.trash_info() + "/other.trashinfo"));
  EXPECT_TRUE(support::exists(w.trash_info() + "/stuck.trashinfo"));
  EXPECT_TRUE(support::exists(w.trash_info() + "/notes.txt"));
}

// A drive mounted inside the home folder (at ~/Downloads) has a Trash of its
// own: an item there moves to it by one rename, its record holding the path
// relative to the drive; the scan's Trash row and empty_trash cover it. A
// shared .Trash with the sticky bit is used when there is one; without the
// sticky bit, or as a link, it is not.
TEST(EmptyTrash, ADriveMountedInsideTheHomeHasItsOwnTrash) {
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* what;
    std::function<void(CleanWorld&, const std::string& drive)> prepare;
    std::string trash;  // relative to the drive
  } cases[] = {
      {"no shared Trash", [](CleanWorld&, const std::string&) {}, ".Trash-" + uid},
      {"a sticky shared Trash",
       [](CleanWorld&, const std::string& drive) {
         ::mkdir((drive + "/.Trash").c_str(), 01777);
         ::chmod((drive + "/.Trash").c_str(), 01777);
       },
       ".Trash/" + uid},
      {"a shared Trash without the sticky bit",
       [](CleanWorld&, const std::string& drive) { ::mkdir((drive + "/.Trash").c_str(), 0777); }, ".Trash-" + uid},
      {"a shared Trash that is a link",
       [](CleanWorld& w, const std::string& drive) {
         std::string away = w.home.dir(w.home.root() + "/away");
         ::chmod(away.c_str(), 01777);
         w.home.symlink(drive + "/.Trash", away);
       },
       ".Trash-" + uid},
  };
  for (const auto& c : cases) {
    CleanWorld w;
    const std::string drive = w.home.dir("Downloads");
    const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
      if (!clean_support::mount_tmpfs(drive)) return "no mounts";
      c.prepare(w, drive);
      std::string item = w.home.file_of_size("Downloads/sub/big.bin", 8192);
      std::string got;
      // With failures not ignored: the first refusal would stop the clean.
      auto moved = app::clean_files(w.app, {item}, std::vector<std::string>{item}, false, {});
      if (!moved.ok()) return moved.error();
      for (const auto& e : moved->errors) got += "error " + e.error + "\n";
      const std::string trash = drive + "/" + c.trash;
      got += "moved " + std::to_string(moved->trashed_bytes) + " " + (support::exists(item) ? "still there" : "gone") +
             "\n";
      got += support::read_text(trash + "/files/big.bin").size() == 8192 ? "in its Trash\n" : "not in its Trash\n";
      const std::string record = support::read_text(trash + "/info/big.bin.trashinfo");
      got += record.find("\nPath=sub/big.bin\n") != std::string::npos ? "relative record\n" : "record: " + record;
      struct stat st;
      if (::lstat(trash.c_str(), &st) == 0) got += "mode " + std::to_string(st.st_mode & 0777) + "\n";

      bool listed = false;
      for (const auto& where : platform::services().trash_locations(w.home.home()))
        listed = listed || where.path == trash + "/files";
      got += listed ? "listed\n" : "not listed\n";
      scan::ScanState state(std::make_shared<scan::ScanControl>(), "scan-progress");
      bool in_row = false;
      for (const auto& i : catalogue::scan_trash(w.home.home(), state, false).items)
        in_row = in_row || (i.path == trash + "/files" && i.size == 8192);
      got += in_row ? "in the Trash row\n" : "not in the Trash row\n";

      auto freed = app::empty_trash(w.app);
      got += freed.ok() ? "freed " + std::to_string(*freed) + "\n" : freed.error() + "\n";
      got += clean_support::snapshot(trash + "/files").empty() ? "files empty\n" : "files left\n";
      got += clean_support::snapshot(trash + "/info").empty() ? "info empty\n" : "info left\n";
      return got;
    });
    if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
    EXPECT_EQ(out,
              "moved 8192 gone\nin its Trash\nrelative record\nmode 448\nlisted\nin the Trash row\nfreed "
              "8192\nfiles empty\ninfo empty\n")
        << c.what;
  }
}

// A mount point whose name holds a space is listed under its own name.
TEST(EmptyTrash, ADriveWithASpaceInItsNameIsListed) {
  CleanWorld w;
  const std::string drive = w.home.dir("USB Stick");
  const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
    if (!clean_support::mount_tmpfs(drive)) return "no mounts";
    std::string item = w.home.file("USB Stick/a.txt", "x");
    auto t = base::open_target(item);
    auto own = t.ok() ? base::own_status(*t) : base::Result<struct stat, base::IoError>(base::IoError{});
    if (!own.ok() || !scan::move_to_trash(t->parent.get(), t->name, *own, item).ok())
      return "not moved";
    std::string got;
    for (const auto& where : platform::services().trash_locations(w.home.home())) got += where.path + "\n";
    return got;
  });
  if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
  EXPECT_EQ(out, w.trash_files() + "\n" + drive + "/.Trash-" + std::to_string(::getuid()) + "/files\n");
}

// A drive mounted inside the home: its Trash folder, or the folder above
// the mount point, swapped again and again for a link to a folder shaped
// like that Trash while the Trash is emptied and items are moved there.
// Only the drive's own Trash is ever emptied or filled: what the links lead
// to stays exactly as it was.
TEST(EmptyTrash, ADriveTrashSwappedForALinkIsNeverFollowed) {
  const std::string trash_name = ".Trash-" + std::to_string(::getuid());
  struct Case {
    const char* what;
    std::string swapped;  // relative to the home: what the link takes the place of
  } cases[] = {{"the drive's Trash folder", "mnt/drive/" + trash_name}, {"the folder above the mount point", "mnt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CleanWorld w;
    clean_support::OwnMounts mounts;
    const std::string drive = w.home.path("mnt/drive");
    // Room for every round's items: an emptying that refuses a swapped
    // Trash leaves them there, and that is the point of the test.
    if (!mounts.tmpfs(drive, "32m")) GTEST_SKIP() << "this system does not allow a test to mount";
    const std::string trash = drive + "/" + trash_name;
    // The look-alike: for the Trash folder, a Trash on the same drive; for
    // the folder above, a whole drive-shaped folder beside the home.
    const std::string decoy = c.swapped == "mnt" ? w.home.root() + "/decoy" : drive + "/decoy";
    const std::string decoy_trash = c.swapped == "mnt" ? decoy + "/drive/" + trash_name : decoy;
    w.home.file(decoy_trash + "/files/victim", "not the Trash's");
    w.home.file(decoy_trash + "/files/folder/inner", "not the Trash's");
    w.home.file(decoy_trash + "/info/victim.trashinfo", "[Trash Info]\nPath=victim\n");
    w.home.file(decoy_trash + "/info/gone.trashinfo", "[Trash Info]\nPath=gone\n");
    w.home.symlink(c.swapped == "mnt" ? w.home.path("mnt-link") : drive + "/link", decoy);
    const std::string real = w.home.path(c.swapped), link = c.swapped == "mnt" ? w.home.path("mnt-link") : drive + "/link";
    const auto before = clean_support::snapshot(decoy);

    // Items are made and picked up through the drive's folder opened now,
    // whatever the names above it lead to meanwhile.
    w.home.dir(drive + "/items");
    base::Fd items(::open((drive + "/items").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(items.valid());
    const std::string items_dir = "/proc/self/fd/" + std::to_string(items.get());
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop.load()) ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    int moved_outside = 0;
    for (int round = 0; round < 12; ++round) {
      // Filled while the swapper runs: written through whatever the name
      // leads to, so only what landed in the real Trash is refilled there.
      for (int i = 0; i < 20; ++i) {
        const std::string item = w.home.file_of_size(items_dir + "/item" + std::to_string(i), 4096);
        auto t = base::open_target(item);
        auto own = t.ok() ? base::own_status(*t) : base::Result<struct stat, base::IoError>(base::IoError{});
        if (own.ok()) (void)scan::move_to_trash(t->parent.get(), t->name, *own, item);
      }
      (void)app::empty_trash(w.app);
    }
    stop = true;
    swapper.join();
    // Put back in place, whichever way the last exchange left them.
    struct stat st;
    if (::lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    for (const auto& [name, kind] : clean_support::snapshot(decoy))
      if (!before.count(name)) ++moved_outside;
    EXPECT_EQ(moved_outside, 0) << "entries the moves put in the look-alike";
    for (const auto& [name, kind] : before)
      EXPECT_TRUE(clean_support::snapshot(decoy).count(name)) << name << " was removed from the look-alike";
  }
}

TEST(EmptyTrash, WithoutHomeFails) {
  CleanWorld w;
  support::ScopedEnv no_home("HOME", std::nullopt);
  auto r = app::empty_trash(w.app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not find HOME directory");
}

// With a Keep List, an entry of the Trash holding a mount is still left to
// the remover, which crosses no mount and says that one stopped it, as it
// does without one: the Keep List's questions hold back only what is kept.
TEST(EmptyTrash, AMountInsideAnEntryIsNamedWithAKeepListToo) {
  CleanWorld w;
  w.home.file("elsewhere/kept", "keep me");
  const std::string trash_mnt = w.home.dir(w.trash_files() + "/old/mnt");
  w.home.file(w.trash_files() + "/old/junk", "junk");
  const std::string out = clean_support::run_with_own_mounts([&] {
    if (!clean_support::mount_tmpfs(trash_mnt)) return std::string("no mounts");
    support::write_file(trash_mnt + "/share-data", "precious");
    auto t = app::empty_trash(w.app, {w.home.path("elsewhere/kept")});
    return (t.ok() ? "freed " + std::to_string(*t) : t.error()) + "\n" + support::read_text(trash_mnt + "/share-data");
  });
  if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
  EXPECT_EQ(out, std::string(app::kTrashHoldsMountText) + "\nprecious");
}

}  // namespace
