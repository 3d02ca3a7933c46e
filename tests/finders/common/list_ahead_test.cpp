// The everyday folders listed once, ahead: list_ahead lists the folders the
// walkers would list and no others, and the walkers then read every folder
// from that listing (what turns up on disk afterwards is not seen).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/clock.h"
#include "finders/downloads.h"
#include "finders/duplicates.h"
#include "finders/common/fswalk.h"
#include "finders/large_files.h"
#include "finders/projects.h"
#include "support/fixture.h"

namespace {

struct ListAhead : testing::Test {
  support::FakeHome h;
  uint64_t now = static_cast<uint64_t>(base::unix_now());
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  std::atomic<bool> cancel{false};

  void SetUp() override {
    // Documents: seven levels; names some walkers pass over and others enter.
    h.file("Documents/a/b/c/d/e/f/g/deepest.txt");
    h.file("Documents/.hidden/x/f.txt");
    h.file("Documents/Library/y/f.txt");       // duplicates only
    h.file("Documents/node_modules/z/f.txt");  // large files only
    h.file("Documents/App.app/Contents/f.txt");
    h.symlink("Documents/linked", h.root() + "/elsewhere");
    h.file(h.root() + "/elsewhere/sub/f.txt");
    // Projects: a project is listed for its marker but not entered.
    h.file("Projects/web/package.json");
    h.file("Projects/web/src/deep/index.js");
    h.file("Projects/plain/p2/p3/p4/p5/f.txt");
    h.file("Downloads/d1/d2/f.txt");
  }

  std::vector<fswalk::TreeWay> ways() {
    return {large_files::tree_way(h.path("Documents"), large_files::kMaxDepth, false),
            duplicates::folder_way(h.path("Documents")), downloads::tree_way(h.path("Downloads")),
            projects::tree_way(h.path("Projects"))};
  }
};

TEST_F(ListAhead, ListsTheFoldersOfEveryWayOnce) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    fswalk::Listings listings;
    fswalk::list_ahead(ways(), listings, threads, cancel);
    // Documents and a..f (to six levels), Library/y, node_modules/z,
    // App.app/Contents; Downloads, d1, d2; Projects, web, plain, p2..p4.
    EXPECT_EQ(listings.folders(), 7u + 6u + 3u + 6u);
  }
}

TEST_F(ListAhead, WalkersReadTheirFoldersFromIt) {
  fswalk::Listings listings;
  fswalk::list_ahead(ways(), listings, 4, cancel);
  const size_t held = listings.folders();
  // Found on disk after the listing: the walkers through it do not see them.
  h.file_of_size("Documents/a/b/late.iso", large_files::kLargeMin);
  h.file_of_size("Documents/Library/y/late-copy1", duplicates::kFolderMinLength);
  h.file_of_size("Documents/a/b/c/d/e/late-copy2", duplicates::kFolderMinLength);
  h.file("Projects/plain/p2/p3/go.mod");
  h.file_of_size("Downloads/d1/d2/late.pdf", 4096);
  h.set_times("Downloads/d1/d2/late.pdf", static_cast<int64_t>(now - 40'000'000),
              static_cast<int64_t>(now - 40'000'000));

  for (fswalk::Listings* through : {&listings, static_cast<fswalk::Listings*>(nullptr)}) {
    SCOPED_TRACE(through ? "through the listing" : "from disk");
    std::vector<scan::LargeFileItem> large, old;
    large_files::scan_large_files(h.path("Documents"), large_files::Limits{}, now, state, large, old, 0, false,
                                  through);
    auto dups = duplicates::scan_duplicates(h.home(), {h.path("Documents")}, state, through);
    auto stale = downloads::scan_downloads_clutter(h.home(), now, state, through);
    std::vector<std::string> found;
    projects::collect_project_dirs(h.path("Projects"), 0, state, found, through);
    const size_t seen = through ? 0 : 1;
    EXPECT_EQ(large.size(), seen);
    EXPECT_EQ(dups.items.size(), seen);
    EXPECT_EQ(stale.items.size(), seen);
    EXPECT_EQ(found.size(), 1 + seen) << testing::PrintToString(found);
  }
  EXPECT_EQ(listings.folders(), held);  // nothing the walkers listed was missing
}

// The walkers open only the folders the listing does not hold, and those
// from their parents' descriptors, never through a link put there since.
TEST_F(ListAhead, WalkersOpenOnlyWhatTheListingLacks) {
  h.file_of_size("Documents/a/b/big.iso", large_files::kLargeMin);
  h.file_of_size(h.root() + "/elsewhere/sub/other.iso", large_files::kLargeMin);
  auto large_in_documents = [&](fswalk::Listings& listings) {
    std::vector<scan::LargeFileItem> large, old;
    large_files::scan_large_files(h.path("Documents"), large_files::Limits{}, now, state, large, old, 0, false,
                                  &listings);
    std::vector<std::string> names;
    for (const auto& f : large) names.push_back(f.name);
    return names;
  };
  auto swap_b_for_a_link = [&] {
    ASSERT_EQ(::rename(h.path("Documents/a/b").c_str(), h.path("b-moved").c_str()), 0);
    h.symlink("Documents/a/b", h.root() + "/elsewhere/sub");
  };

  // Held: b is not opened again, so its listing still gives the file.
  fswalk::Listings held;
  fswalk::list_ahead(ways(), held, 4, cancel);
  swap_b_for_a_link();
  EXPECT_EQ(large_in_documents(held), std::vector<std::string>{"big.iso"});

  // Not held (a listing that may keep nothing): b, now a link, is not entered.
  ASSERT_EQ(::unlink(h.path("Documents/a/b").c_str()), 0);
  ASSERT_EQ(::rename(h.path("b-moved").c_str(), h.path("Documents/a/b").c_str()), 0);
  fswalk::Listings none(0);
  fswalk::list_ahead(ways(), none, 4, cancel);
  ASSERT_EQ(none.folders(), 0u);
  EXPECT_EQ(large_in_documents(none), std::vector<std::string>{"big.iso"});
  swap_b_for_a_link();
  EXPECT_EQ(large_in_documents(none), std::vector<std::string>{});
}

// A walker waits for its own roots alone, and lists them itself when no
// thread has taken the listing up; a root no way starts from is not waited
// for at all.
TEST_F(ListAhead, WaitsForItsRootsListingThemMeanwhile) {
  fswalk::Listings listings;
  fswalk::ListingAhead ahead(ways(), listings, cancel);
  ahead.wait({h.path("Nowhere")});
  EXPECT_EQ(listings.folders(), 0u);

  ahead.wait({h.path("Downloads"), h.path("Nowhere")});
  for (const char* held : {"Downloads", "Downloads/d1", "Downloads/d1/d2"})
    EXPECT_TRUE(listings.find(h.path(held))) << held;

  ahead.wait({h.path("Documents")});
  for (const char* held : {"Documents/a/b/c/d/e/f", "Documents/Library/y", "Documents/node_modules/z",
                           "Documents/App.app/Contents"})
    EXPECT_TRUE(listings.find(h.path(held))) << held;

  // The rest on threads, each folder still once.
  ahead.run(4);
  EXPECT_EQ(listings.folders(), 7u + 6u + 3u + 6u);
  ahead.wait({h.path("Projects")});
  EXPECT_EQ(listings.folders(), 7u + 6u + 3u + 6u);
}

// Several walkers waiting while the listing runs each return once their own
// roots are listed.
TEST_F(ListAhead, WaitersAndTheListingSideBySide) {
  fswalk::Listings listings;
  fswalk::ListingAhead ahead(ways(), listings, cancel);
  std::vector<std::thread> waiters;
  bool seen[3] = {};
  const char* roots[3] = {"Documents", "Downloads", "Projects"};
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&, i] {
      ahead.wait({h.path(roots[i])});
      seen[i] = listings.find(h.path(roots[i])) != nullptr;
    });
  ahead.run(4);
  for (auto& t : waiters) t.join();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(seen[i]) << roots[i];
  EXPECT_EQ(listings.folders(), 7u + 6u + 3u + 6u);
}

// The walkers may start while the listing runs, several on the same
// folders: a folder another thread is reading is waited for, and one that
// does not fit is still handed to each who asks. Each finds what it would
// from disk.
TEST_F(ListAhead, WalkersBesideTheListingFindWhatTheyWouldFromDisk) {
  h.file_of_size("Documents/a/b/big.iso", large_files::kLargeMin);
  h.file_of_size("Documents/a/b/c/d/e/copy1", duplicates::kFolderMinLength);
  h.file_of_size("Documents/Library/y/copy2", duplicates::kFolderMinLength);
  auto walk = [&](fswalk::Listings* through) {
    std::vector<scan::LargeFileItem> large, old;
    large_files::scan_large_files(h.path("Documents"), large_files::Limits{}, now, state, large, old, 0, false,
                                  through);
    std::vector<std::string> found;
    for (const auto& f : large) found.push_back(f.path);
    for (const auto& set : duplicates::scan_duplicates(h.home(), {h.path("Documents")}, state, through).items)
      for (const auto& copy : set.sub_items) found.push_back(copy.path);
    projects::collect_project_dirs(h.path("Projects"), 0, state, found, through);
    return found;
  };
  const std::vector<std::string> from_disk = walk(nullptr);
  ASSERT_EQ(from_disk.size(), 4u) << testing::PrintToString(from_disk);
  for (size_t most : {fswalk::Listings::kMostEntries, size_t{3}}) {
    SCOPED_TRACE(most);
    fswalk::Listings listings(most);
    fswalk::ListingAhead ahead(ways(), listings, cancel);
    std::vector<std::vector<std::string>> seen(6);
    std::vector<std::thread> walkers;
    for (auto& s : seen) walkers.emplace_back([&] { s = walk(&listings); });
    ahead.run(4);
    for (auto& t : walkers) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, from_disk);
    if (most == fswalk::Listings::kMostEntries) {
      EXPECT_EQ(listings.folders(), 7u + 6u + 3u + 6u);
    }
  }
}

TEST_F(ListAhead, StopsOnCancel) {
  fswalk::Listings listings;
  cancel = true;
  fswalk::list_ahead(ways(), listings, 4, cancel);
  EXPECT_EQ(listings.folders(), 0u);
}

}  // namespace

namespace {

// A listing keeps of each file only what its readers use: each of those
// fields is the one the system gives, for a plain file, a hard-linked one
// and one whose times lie long ago.
TEST(ListingStatus, HoldsTheFieldsItsReadersUse) {
  support::FakeHome h;
  h.file("d/plain.txt", std::string(5000, 'x'));
  h.file("d/linked.txt", "two names");
  ASSERT_EQ(::link(h.path("d/linked.txt").c_str(), h.path("d/second.txt").c_str()), 0);
  h.file("d/old.txt", "old");
  const struct timespec long_ago[2] = {{1'000'000'000, 5}, {900'000'000, 7}};
  ASSERT_EQ(::utimensat(AT_FDCWD, h.path("d/old.txt").c_str(), long_ago, 0), 0);
  fswalk::Listings listings;
  fswalk::StatList listed = listings.list(fswalk::open_dir(h.path("d"), true), h.path("d"));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  for (const auto& e : *listed) {
    SCOPED_TRACE(e.name);
    struct stat want;
    ASSERT_EQ(::lstat(h.path("d/" + e.name).c_str(), &want), 0);
    ASSERT_TRUE(e.has_stat);
    const struct stat got = e.st();
    EXPECT_EQ(got.st_size, want.st_size);
    EXPECT_EQ(got.st_blocks, want.st_blocks);
    EXPECT_EQ(got.st_dev, want.st_dev);
    EXPECT_EQ(got.st_ino, want.st_ino);
    EXPECT_EQ(got.st_mode, want.st_mode);
    EXPECT_EQ(got.st_nlink, want.st_nlink);
    EXPECT_EQ(got.st_atim.tv_sec, want.st_atim.tv_sec);
    EXPECT_EQ(got.st_mtim.tv_sec, want.st_mtim.tv_sec);
  }
}

}  // namespace

namespace {

// A listing names every entry with its kind, as a folder's entries do; only
// regular files carry a status. Many entries, so the folder is read in more
// than one go.
TEST(ListingStatus, NamesEveryEntryWithItsKind) {
  support::FakeHome h;
  h.file("d/sub/x.txt");
  h.symlink("d/link", h.path("d/sub"));
  ASSERT_EQ(::mkfifo(h.path("d/pipe").c_str(), 0600), 0);
  for (int i = 0; i < 1500; ++i) h.file("d/file-with-a-name-longer-than-short-" + std::to_string(i), "x");
  const fswalk::Folder dir = fswalk::open_dir(h.path("d"), true);
  const auto plain = fswalk::entries(dir);
  const fswalk::StatList listed = fswalk::entries_with_status(dir);
  ASSERT_TRUE(plain && listed);
  ASSERT_EQ(listed->size(), 1503u);
  ASSERT_EQ(listed->size(), plain->size());
  for (size_t i = 0; i < listed->size(); ++i) {
    const auto& e = (*listed)[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.name, (*plain)[i].name);
    EXPECT_EQ(e.kind, (*plain)[i].kind);
    EXPECT_EQ(e.has_stat, e.kind == fswalk::Kind::File);
    const fswalk::Kind want = e.name == "sub"    ? fswalk::Kind::Dir
                              : e.name == "link" ? fswalk::Kind::Link
                              : e.name == "pipe" ? fswalk::Kind::Other
                                                 : fswalk::Kind::File;
    EXPECT_EQ(e.kind, want);
  }
  EXPECT_FALSE(fswalk::entries_with_status(fswalk::Folder()));
}

}  // namespace
