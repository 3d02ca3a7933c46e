#include "app/empty_trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/prescan.h"
#include "app/clean.h"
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
  auto moved = scan::clean_files(w.app, {f, d}, std::vector<std::string>{f, d}, false, {});
  ASSERT_TRUE(moved.ok());
  ASSERT_EQ(moved->trashed_bytes, 12288u);

  auto r = scan::empty_trash(w.app);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 12288u);
  EXPECT_EQ(trash_events(w), std::vector<std::string>{"12288"});
  EXPECT_TRUE(clean_support::snapshot(w.trash_files()).empty());
  EXPECT_TRUE(clean_support::snapshot(w.trash_info()).empty());  // the records went with them
  EXPECT_FALSE(w.app.prescan->user_busy.load());
}

TEST(EmptyTrash, EmptyOrMissingTrashFreesZeroAndSaysSo) {
  CleanWorld w;
  auto missing = scan::empty_trash(w.app);  // no Trash folder at all
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, 0u);
  w.home.dir(".local/share/Trash/files");
  auto empty = scan::empty_trash(w.app);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, 0u);
  EXPECT_EQ(trash_events(w), (std::vector<std::string>{"0", "0"}));
}

// One entry fails (immutable): with bytes freed beside it the call succeeds;
// with nothing freed (only a zero-byte file besides) it fails and says why.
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
    auto r = scan::empty_trash(w.app);
    clean_support::set_immutable(stuck, false);
    EXPECT_FALSE(support::exists(w.trash_files() + "/other"));
    EXPECT_TRUE(support::exists(stuck));
    if (c.ok) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, c.other_size);
      EXPECT_EQ(trash_events(w), std::vector<std::string>{std::to_string(c.other_size)});
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), scan::kTrashBlockedText);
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
  auto r = scan::empty_trash(w.app);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(support::exists(w.trash_files() + "/link-to-elsewhere"));
  EXPECT_EQ(clean_support::snapshot(target), before);

  // The Trash folder itself a link: passed over, as a folder that cannot be
  // listed.
  ::rmdir(w.trash_files().c_str());
  w.home.symlink(w.trash_files(), target);
  auto r2 = scan::empty_trash(w.app);
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(*r2, 0u);
  EXPECT_EQ(clean_support::snapshot(target), before);
}

// A Trash entry deleted for good by a clean takes its record along, so the
// next item of that name keeps its own name.
TEST(EmptyTrash, DeletingATrashEntryTakesItsRecord) {
  CleanWorld w;
  std::string first = w.home.file("Documents/note.txt", "one");
  ASSERT_TRUE(scan::clean_files(w.app, {first}, std::vector<std::string>{first}, false, {}).ok());
  ASSERT_TRUE(support::exists(w.trash_info() + "/note.txt.trashinfo"));
  const std::string entry = w.trash_files() + "/note.txt";
  auto r = scan::clean_files(w.app, {entry}, std::nullopt, false, {});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->errors.empty());
  EXPECT_FALSE(support::exists(entry));
  EXPECT_FALSE(support::exists(w.trash_info() + "/note.txt.trashinfo"));

  std::string second = w.home.file("Documents/note.txt", "two");
  ASSERT_TRUE(scan::clean_files(w.app, {second}, std::vector<std::string>{second}, false, {}).ok());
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
  auto r = scan::empty_trash(w.app);
  clean_support::set_immutable(stuck, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(support::exists(w.trash_info() + "/gone.trashinfo"));
  EXPECT_FALSE(support::exists(w.trash_info() + "/other.trashinfo"));
  EXPECT_TRUE(support::exists(w.trash_info() + "/stuck.trashinfo"));
  EXPECT_TRUE(support::exists(w.trash_info() + "/notes.txt"));
}

TEST(EmptyTrash, WithoutHomeFails) {
  CleanWorld w;
  support::ScopedEnv no_home("HOME", std::nullopt);
  auto r = scan::empty_trash(w.app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not find HOME directory");
}

}  // namespace
