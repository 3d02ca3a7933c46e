// Names that are not valid UTF-8 reach the page with U+FFFD in place of
// their bad bytes. A path spelled that way can never name such an entry
// itself; it names nothing, or another entry whose valid name happens to
// read the same, which the clean must never act on in its place.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/clean.h"
#include "app/explorer.h"
#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/downloads.h"
#include "finders/duplicates.h"
#include "finders/large_files.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;
using clean_support::snapshot;

// Bytes that are not UTF-8, each read back with one U+FFFD or more.
struct Bad {
  const char* what;
  const char* bytes;
};
const Bad kBadSpellings[] = {
    {"a byte no sequence starts with", "\xff"},
    {"two of them", "\xfe\xfd"},
    {"an overlong \"/\"", "\xC0\xAF"},
    {"a lone continuation byte", "\x80"},
    {"a surrogate", "\xED\xA0\x80"},
    {"a four-byte sequence cut short", "\xF0\x9F\x98"},  // reads as one U+FFFD, as "\xff" does
};

std::vector<std::pair<std::string, std::string>> errors_of(const scan::CleanResult& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : r.errors) out.push_back({e.path, e.error});
  return out;
}

// The request names a file, a folder, or a file inside a folder whose name
// is not text; the valid look-alike, when there, holds other bytes. Neither
// is touched, and the answer says why.
TEST(LossyNames, ARequestNeverActsOnTheValidNameThatReadsTheSame) {
  enum class Shape { File, Folder, Inside };
  for (const Bad& bad : kBadSpellings) {
    for (Shape shape : {Shape::File, Shape::Folder, Shape::Inside}) {
      for (bool twin : {true, false}) {
        for (bool to_trash : {false, true}) {
          CleanWorld w;
          const std::string downloads = w.home.dir("Downloads");
          const std::string name = shape == Shape::File ? std::string("big") + bad.bytes + ".bin"
                                                        : std::string("dir") + bad.bytes;
          const std::string offered = base::join(downloads, name);
          const std::string look_alike = base::lossy_utf8(offered);
          ASSERT_NE(look_alike, offered);
          if (shape == Shape::File) {
            w.home.file(offered, "the offered file, far larger");
            if (twin) w.home.file(look_alike, "another file");
          } else {
            w.home.file(offered + "/f", "the offered file, far larger");
            if (twin) w.home.file(look_alike + "/f", "another file");
          }
          const std::string request = shape == Shape::Inside ? look_alike + "/f" : look_alike;
          SCOPED_TRACE(std::string(bad.what) + ", " + request + (twin ? ", look-alike there" : ", none") +
                       (to_trash ? ", to the Trash" : ", deleted"));
          const auto before = snapshot(downloads);
          auto r = app::clean_files(w.app, {request},
                                    to_trash ? std::optional(std::vector<std::string>{request}) : std::nullopt,
                                    false, {});
          ASSERT_TRUE(r.ok());
          EXPECT_EQ(errors_of(*r), (std::vector<std::pair<std::string, std::string>>{
                                       {request, twin ? app::kLookAlikeNameText : app::kNotTextNameText}}));
          EXPECT_EQ(r->trashed_bytes + r->reclaimed_bytes, 0u);
          EXPECT_EQ(snapshot(downloads), before);
        }
      }
    }
  }
}

// A valid name holding U+FFFD with no look-alike beside it is the entry the
// scan found, and goes; so does one whose look-alike lies in another folder.
TEST(LossyNames, AValidNameHoldingTheReplacementCharacterStillGoes) {
  CleanWorld w;
  const std::string alone = w.home.file("Downloads/big\xEF\xBF\xBD.bin", "x");
  w.home.file("Documents/big\xff.bin", "elsewhere");
  const std::string folder = w.home.file("Downloads/d\xEF\xBF\xBD/f", "x");
  auto r = app::clean_files(w.app, {alone, folder}, std::vector<std::string>{folder}, false, {});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->errors.empty());
  EXPECT_FALSE(support::exists(alone));
  EXPECT_FALSE(support::exists(folder));
  EXPECT_TRUE(support::exists(w.home.path("Documents/big\xff.bin")));
}

// What each finding shows for a name that is not text: the path the page
// gets reads as the valid look-alike's, the size is the other file's; the
// clean of that path leaves both.
TEST(LossyNames, WhatTheScanOffersForSuchANameIsRefused) {
  CleanWorld w;
  constexpr uint64_t kMiB = 1'048'576;
  const uint64_t now = static_cast<uint64_t>(base::unix_now());
  const std::string real = w.home.file_of_size("Downloads/big\xff.bin", 12 * kMiB);
  const std::string twin = w.home.file("Downloads/big\xEF\xBF\xBD.bin", "29 bytes of something else..");
  w.home.file_of_size("Documents/copy.bin", 12 * kMiB);  // the same bytes: a duplicate
  const std::string stale = w.home.file_of_size("Downloads/old\xfe.txt", 8192);
  w.home.set_times(stale, static_cast<int64_t>(now - 400 * 86400), static_cast<int64_t>(now - 400 * 86400));
  const std::string stale_twin = w.home.file("Downloads/old\xEF\xBF\xBD.txt", "else");
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};

  struct Offer {
    const char* from;
    std::string path;  // as the page gets it: the text the JSON boundary makes
    uint64_t size;
  };
  std::vector<Offer> offers;
  auto offer = [&](const char* from, const std::string& path, uint64_t size) {
    offers.push_back({from, base::lossy_utf8(path), size});
  };
  std::vector<scan::LargeFileItem> large, old;
  large_files::scan_large_files(w.home.path("Downloads"), large_files::Limits{.large_min = 10 * kMiB}, now, state,
                                large, old, 0, false);
  for (const auto& i : large) offer("Large Files", i.path, i.size);
  for (const auto& item : downloads::scan_downloads_clutter(w.home.home(), now, state).items)
    for (const auto& s : item.sub_items) offer("Stale Downloads", s.path, s.size);
  for (const auto& item :
       duplicates::scan_duplicates(w.home.home(), {w.home.path("Downloads"), w.home.path("Documents")}, state).items)
    for (const auto& s : item.sub_items)
      if (s.confidence == "Downloads") offer("Duplicates", s.path, s.size);
  auto explored = explorer::explore_path(w.app, w.app.cancels->begin(), w.home.path("Downloads"));
  ASSERT_TRUE(explored.ok()) << explored.error();
  for (const auto& e : explored->entries) offer("Explore Disk", e.path, e.size);

  const std::vector<std::pair<const char*, std::string>> want = {
      {"Large Files", twin}, {"Stale Downloads", stale_twin}, {"Duplicates", twin}, {"Explore Disk", twin}};
  for (const auto& [from, path] : want) {
    SCOPED_TRACE(from);
    auto it = std::find_if(offers.begin(), offers.end(), [&](const Offer& o) {
      return std::string(o.from) == from && o.path == path && o.size > 4096;
    });
    ASSERT_NE(it, offers.end()) << "nothing offered the look-alike's path with the other file's size";
    const auto before = snapshot(w.home.path("Downloads"));
    auto r = app::clean_files(w.app, {path}, std::vector<std::string>{path}, false, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(errors_of(*r),
              (std::vector<std::pair<std::string, std::string>>{{path, app::kLookAlikeNameText}}));
    EXPECT_EQ(snapshot(w.home.path("Downloads")), before);
  }
}

}  // namespace

namespace {

// A keep entry holding U+FFFD stands for every entry whose name reads as it
// after the substitution: the entry whose name is not text (a file or a
// folder), and its valid look-alike when there. However a request reaches
// it (by its kept spelling, in a folder holding it, through a link or a
// bind mount to it or to a folder above it), it stays.
TEST(LossyNames, AKeepEntryHoldingTheReplacementCharacterKeepsWhatReadsAsIt) {
  struct Request {
    const char* what;
    std::string path;  // relative to home; {K} the keep entry's own text
    bool folder_only;
    bool mounts;
  };
  const std::vector<Request> requests = {
      {"by its kept spelling", "{K}", false, false},
      {"inside it, by its kept spelling", "{K}/f", true, false},
      {"the folder holding it", "p/a", false, false},
      {"a folder far above it", "p", false, false},
      {"inside it, through a link to it", "in/f", true, false},
      {"the folder holding it, through a bind mount of the folder above", "view/a", false, true},
      {"inside it, through a bind mount of it", "viewx/f", true, true},
  };
  bool no_mounts = false;
  for (const Bad& bad : kBadSpellings) {
    for (bool folder : {true, false}) {
      for (bool twin : {false, true}) {
        for (const Request& req : requests) {
          if (req.folder_only && !folder) continue;
          CleanWorld w;
          support::FakeTools tools;
          tools.add("mount");
          const std::string kept = w.home.path(std::string("p/a/x") + bad.bytes);
          const std::string keep = base::lossy_utf8(kept);
          const std::string look_alike = keep;
          const bool to_trash = req.mounts != twin;
          if (folder) {
            w.home.file(kept + "/f", "keep me");
            if (twin) w.home.file(look_alike + "/f", "keep me too");
          } else {
            w.home.file(kept, "keep me");
            if (twin) w.home.file(look_alike, "keep me too");
          }
          w.home.file("p/a/other", "may go");
          if (folder) w.home.symlink("in", kept);
          w.home.dir("view");
          w.home.dir("viewx");
          std::string request = req.path;
          if (request.rfind("{K}", 0) == 0)
            request = keep + request.substr(3);
          else
            request = w.home.path(request);
          SCOPED_TRACE(std::string(bad.what) + (folder ? ", a folder" : ", a file") +
                       (twin ? ", look-alike there: " : ": ") + req.what);
          const auto before = snapshot(w.home.path("p"));
          auto body = [&]() -> std::string {
            if (req.mounts) {
              if (::mount(w.home.path("p").c_str(), w.home.path("view").c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "no mounts";
              if (folder && ::mount(kept.c_str(), w.home.path("viewx").c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "no mounts";
            }
            const auto trash = to_trash ? std::optional(std::vector<std::string>{request}) : std::nullopt;
            auto r = app::clean_files(w.app, {request}, trash, true, {keep});
            if (!r.ok()) return r.error();
            std::string got = "ran\n";
            for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
            return got;
          };
          const std::string out = req.mounts ? clean_support::run_with_own_mounts(body) : body();
          if (out == "no mounts" || out.empty()) {
            no_mounts = true;
            continue;
          }
          EXPECT_EQ(out, "ran\n" + request + "|" + app::kKeptText + "\n");
          EXPECT_EQ(snapshot(w.home.path("p")), before);
        }
      }
    }
  }
  if (no_mounts) GTEST_SKIP() << "this system does not allow a test to mount: the cases through a bind mount did not run";
}

}  // namespace

namespace {

// A keep entry holding U+FFFD in the name of a folder on its way: what lies
// in the folder whose name is not text is kept, also through a bind mount
// of that folder, which no text shows.
TEST(LossyNames, AKeepEntryWhoseFolderNameHoldsTheReplacementCharacterKeepsWhatIsInIt) {
  bool no_mounts = false;
  for (const Bad& bad : kBadSpellings) {
    for (const char* request : {"viewx/x", "viewx/x/f", "in/f", "p"}) {
      SCOPED_TRACE(std::string(bad.what) + ": " + request);
      CleanWorld w;
      const std::string folder = w.home.path(std::string("p/a") + bad.bytes);
      w.home.file(folder + "/x/f", "keep me");
      w.home.file(folder + "/other", "may go");
      w.home.symlink("in", folder + "/x");
      w.home.dir("viewx");
      const std::string keep = base::lossy_utf8(folder + "/x");
      const std::string path = w.home.path(request);
      const auto before = snapshot(w.home.path("p"));
      const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
        if (::mount(folder.c_str(), w.home.path("viewx").c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
        auto r = app::clean_files(w.app, {path}, std::nullopt, true, {keep});
        if (!r.ok()) return r.error();
        std::string got = "ran\n";
        for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
        return got;
      });
      if (out == "no mounts" || out.empty()) {
        no_mounts = true;
        continue;
      }
      EXPECT_EQ(out, "ran\n" + path + "|" + app::kKeptText + "\n");
      EXPECT_EQ(snapshot(w.home.path("p")), before);
    }
  }
  if (no_mounts) GTEST_SKIP() << "this system does not allow a test to mount";
}

}  // namespace
