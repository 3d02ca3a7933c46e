// Other views of a kept folder: a bind mount of a folder inside it (or of a
// file system mounted inside it), an overlay whose folders lie in it, a FUSE
// view. A request through the view is kept as the folder it shows is; a
// view whose source is not known is not cleaned while the Keep List holds
// entries; no Trash is made in a kept folder, and emptying the Trash leaves
// kept entries. Also folders that hold a mount, or are one. Tested in a
// mount namespace of the test's own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/clean.h"
#include "app/empty_trash.h"
#include "app/explorer.h"
#include "base/descriptors.h"
#include "base/json.h"
#include "base/remove.h"
#include "base/tool_runner.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;
using clean_support::OwnMounts;

const std::string kUid = std::to_string(::getuid());

std::string errors_of(const scan::CleanResult& r) {
  std::string got;
  for (const auto& e : r.errors) got += e.path + "|" + e.error + "\n";
  return got;
}

// What lies in the home, less the program's own data folder (the size
// index's file, written after every clean).
std::map<std::string, std::string> disk_of(const std::string& h) {
  auto all = clean_support::snapshot(h);
  for (auto it = all.begin(); it != all.end();)
    it = it->first == ".local" || it->first == ".local/share" || it->first.rfind(".local/share/com.tolva.app", 0) == 0
             ? all.erase(it)
             : std::next(it);
  return all;
}

// One case's world: a fresh home, the test's own mounts and, unless the
// case runs real tools (git, bindfs), PATH holding only fakes.
enum class Tools { fake, real };
struct ViewWorld {
  explicit ViewWorld(Tools t) {
    if (t == Tools::fake) tools.emplace().isolate();
  }
  CleanWorld w;
  std::optional<support::FakeTools> tools;
  OwnMounts mounts;
  const std::string h = w.home.home();
};

// Runs `body` in a fresh ViewWorld; skips the test where this system does
// not allow it to mount. False when the test is to stop there, as it would
// on a skip or a failed ASSERT in its own body.
template <class Body>
bool in_a_fresh_world(Tools tools, Body body) {
  ViewWorld v(tools);
  if (!v.mounts.ok()) {
    [] { GTEST_SKIP() << "this system does not allow a test to mount"; }();
    return false;
  }
  body(v);
  return !::testing::Test::HasFatalFailure() && !::testing::Test::IsSkipped();
}

// `body(v, c)` for each case `c`, each in a fresh world, named by `what(c)`.
template <class Cases, class What, class Body>
void each_case(const Cases& cases, Tools tools, What what, Body body) {
  for (const auto& c : cases) {
    SCOPED_TRACE(what(c));
    if (!in_a_fresh_world(tools, [&](ViewWorld& v) { body(v, c); })) return;
  }
}

// The same, each case once deleted and once moved to the Trash:
// `body(v, c, to_trash)`.
template <class Cases, class What, class Body>
void each_case_both_ways(const Cases& cases, Tools tools, What what, Body body) {
  for (const auto& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(std::string(what(c)) + (to_trash ? ", to the Trash" : ", deleted"));
      if (!in_a_fresh_world(tools, [&](ViewWorld& v) { body(v, c, to_trash); })) return;
    }
  }
}

// The removal asked for: to the Trash, or a delete.
std::optional<std::vector<std::string>> trash_of(const std::string& request, bool to_trash) {
  return to_trash ? std::optional(std::vector{request}) : std::nullopt;
}

// Each shape: the mounts made in the home `h`, the keep entry, the request
// through the view and the file on disk it reaches.
struct Shape {
  const char* what;
  std::function<bool(OwnMounts&, CleanWorld&, const std::string& h)> make;
  std::string keep, request, reaches;  // relative to the home
};

std::vector<Shape> shapes() {
  return {
      {"a bind mount of a folder inside the kept one",
       [](OwnMounts& m, CleanWorld& w, const std::string& h) {
         w.home.file("a/sub/x", "keep me");
         return m.bind(h + "/a/sub", h + "/view");
       },
       "a", "view/x", "a/sub/x"},
      {"a bind mount of a folder deeper down",
       [](OwnMounts& m, CleanWorld& w, const std::string& h) {
         w.home.file("a/sub/deeper/x", "keep me");
         return m.bind(h + "/a/sub/deeper", h + "/view");
       },
       "a", "view/x", "a/sub/deeper/x"},
      {"a tmpfs mounted inside the kept folder, bound once",
       [](OwnMounts& m, CleanWorld& w, const std::string& h) {
         if (!m.tmpfs(h + "/a/sub")) return false;
         w.home.file("a/sub/x", "keep me");
         return m.bind(h + "/a/sub", h + "/view");
       },
       "a", "view/x", "a/sub/x"},
      {"a tmpfs mounted inside the kept folder, bound twice",
       [](OwnMounts& m, CleanWorld& w, const std::string& h) {
         if (!m.tmpfs(h + "/a/sub")) return false;
         w.home.file("a/sub/x", "keep me");
         return m.bind(h + "/a/sub", h + "/v1") && m.bind(h + "/v1", h + "/view");
       },
       "a", "view/x", "a/sub/x"},
      {"an overlay whose upper folder is kept",
       [](OwnMounts& m, CleanWorld& w, const std::string& h) {
         w.home.file("a/up/x", "keep me");
         w.home.dir("lo");
         return m.overlay(h + "/lo", h + "/a/up", h + "/a/work", h + "/view");
       },
       "a", "view/x", "a/up/x"},
      {"the overlay's file kept, its upper folder's asked for",
       [](OwnMounts& m, CleanWorld& w, const std::string& h) {
         w.home.file("up/x", "keep me");
         w.home.dir("lo");
         return m.overlay(h + "/lo", h + "/up", h + "/work", h + "/view");
       },
       "view/x", "up/x", "up/x"},
  };
}

TEST(OtherViews, ARequestThroughAnotherViewOfAKeptFolderIsKept) {
  each_case_both_ways(
      shapes(), Tools::fake, [](const Shape& s) { return s.what; },
      [](ViewWorld& v, const Shape& shape, bool to_trash) {
        const std::string& h = v.h;
        ASSERT_TRUE(shape.make(v.mounts, v.w, h));
        const std::string request = h + "/" + shape.request;
        const auto before = disk_of(h);
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, {h + "/" + shape.keep});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), request + "|" + app::kKeptText + "\n");
        EXPECT_EQ(support::read_text(h + "/" + shape.reaches), "keep me");
        // Nothing made or moved anywhere: no Trash folder inside a kept one.
        EXPECT_EQ(disk_of(h), before);
      });
}

// The same views with a keep list that holds none of it: the request goes.
TEST(OtherViews, AnUnkeptEntryOnAnotherViewIsRemoved) {
  each_case_both_ways(
      shapes(), Tools::fake, [](const Shape& s) { return s.what; },
      [](ViewWorld& v, const Shape& shape, bool to_trash) {
        const std::string& h = v.h;
        ASSERT_TRUE(shape.make(v.mounts, v.w, h));
        v.w.home.dir("elsewhere");
        const std::string request = h + "/" + shape.request;
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, {h + "/elsewhere"});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), "");
        EXPECT_FALSE(support::exists(h + "/" + shape.reaches));
      });
}

// A kept repository's dead refs are kept: cleaning them also prunes what
// they held. Through another view of the kept folder
// git reaches the same repository.
TEST(OtherViews, DeadRefsThroughAnotherViewOfAKeptRepositoryAreKept) {
  struct Case {
    const char* what;
    bool fuse;         // a FUSE view, else a bind mount
    std::string from;  // what the view at ~/view shows, relative to the home
    std::string keep;  // relative to the home
    std::string text;  // "" when the refs go
  };
  const std::vector<Case> cases = {
      {"the kept repository bound", false, "Projects/app", "Projects/app", app::kKeptText},
      {"a folder above it kept", false, "Projects/app", "Projects", app::kKeptText},
      {"its folder bound, the repository kept", false, "Projects", "Projects/app", app::kKeptText},
      {"a FUSE view of it", true, "Projects/app", "Projects/app", app::kOtherViewText},
      {"something else kept", false, "Projects/app", "elsewhere", ""},
  };
  each_case(
      cases, Tools::real, [](const Case& c) { return c.what; },
      [](ViewWorld& v, const Case& c) {
        const std::string& h = v.h;
        const std::string repo = v.w.home.dir("Projects/app");
        base::ToolRun made = base::run_tool(
            "sh", {"-c",
                   "cd \"$1\" && git init -q -b main . && echo a > a && git add a && git -c user.name=T -c "
                   "user.email=t@example.invalid commit -qm one && git update-ref refs/stash HEAD",
                   "sh", repo});
        ASSERT_TRUE(made.success()) << made.err;
        if (c.fuse ? !v.mounts.bindfs(h + "/" + c.from, h + "/view") : !v.mounts.bind(h + "/" + c.from, h + "/view")) {
          if (c.fuse) GTEST_SKIP() << "no FUSE here (/dev/fuse or bindfs missing)";
          FAIL() << "could not bind " << c.from;
        }
        const std::string request = "gitrefs://" + h + (c.from == "Projects" ? "/view/app" : "/view");
        auto r = app::clean_files(v.w.app, {request}, std::nullopt, true, {h + "/" + c.keep});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), c.text.empty() ? "" : request + "|" + c.text + "\n");
        const std::string refs = base::run_tool("git", {"-C", repo, "for-each-ref"}).out;
        EXPECT_EQ(refs.find("refs/stash") != std::string::npos, !c.text.empty()) << refs;
      });
}

// After a model's blob goes, its snapshot links that led to it are tidied
// away: never those of a kept snapshot folder, reached through another view
// of it or kept by a name that is not valid text.
TEST(OtherViews, TheSnapshotTidyLeavesKeptLinksSeenThroughAView) {
  const std::string hex(64, 'a');
  const std::string snapshots = "hf/models--x/snapshots/";
  struct Case {
    const char* what;
    std::string folder;  // the snapshot folder holding the dangling link
    std::string keep;    // relative to the home
    bool stays;
  };
  const std::vector<Case> cases = {
      {"the snapshot folder kept", "r1", snapshots + "r1", true},
      {"the snapshots kept", "r1", snapshots, true},
      {"kept by the page's text for its name", "r\xfe", snapshots + "r\xEF\xBF\xBD", true},
      {"something else kept", "r1", "elsewhere", false},
  };
  each_case_both_ways(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [&](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("hf/models--x/blobs/" + hex, "blob");
        const std::string link = v.w.home.symlink(snapshots + c.folder + "/gone.bin", "../../blobs/" + hex);
        ASSERT_TRUE(v.mounts.bind(h + "/hf", h + "/view"));
        const std::string request = h + "/view/models--x/blobs/" + hex;
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, {h + "/" + c.keep});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), "");
        EXPECT_FALSE(support::exists(h + "/hf/models--x/blobs/" + hex));
        struct stat st;
        EXPECT_EQ(::lstat(link.c_str(), &st) == 0, c.stays);
      });
}

// A FUSE view gives its files a device of its own, and its source is its
// program's choice: while the Keep List holds entries nothing is cleaned
// through it; without, it is cleaned as any folder is.
TEST(OtherViews, AViewWhoseSourceIsNotKnownIsNotCleanedWhileTheKeepListHoldsEntries) {
  struct Case {
    std::vector<std::string> keep;  // relative to the home
    bool removed;
  };
  const std::vector<Case> cases = {{{"a/sub/x"}, false}, {{"a"}, false}, {{"unrelated"}, false}, {{}, true}};
  each_case_both_ways(
      cases, Tools::real, [](const Case& c) { return c.keep.empty() ? "no keep list" : "keep " + c.keep[0]; },
      [](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("a/sub/x", "keep me");
        if (!v.mounts.bindfs(h + "/a/sub", h + "/view")) GTEST_SKIP() << "no FUSE here (/dev/fuse or bindfs missing)";
        std::vector<std::string> keep;
        for (const auto& k : c.keep) keep.push_back(h + "/" + k);
        const std::string request = h + "/view/x";
        const auto before = clean_support::snapshot(h + "/a");
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, keep);
        ASSERT_TRUE(r.ok()) << r.error();
        if (c.removed) {
          EXPECT_EQ(errors_of(*r), "");
          EXPECT_FALSE(support::exists(h + "/a/sub/x"));
          return;
        }
        EXPECT_EQ(errors_of(*r), request + "|" + app::kOtherViewText + "\n");
        EXPECT_EQ(clean_support::snapshot(h + "/a"), before);
      });
}

// A FUSE program mounted as a block device's file system (fuseblk, as
// ntfs-3g mounts a stick) shows what its program chooses all the same: a
// view whose source is not known, in the home or as an attached drive.
TEST(OtherViews, AFuseViewNamingABlockDeviceIsAViewOfUnknownSource) {
  struct Case {
    const char* what;
    bool drive;                     // at /media/$USER/X, else at ~/view
    std::vector<std::string> keep;  // relative to the home
    bool removed;
  };
  const std::vector<Case> cases = {
      {"in the home, a folder above kept", false, {"a"}, false},
      {"in the home, the entry itself kept", false, {"a/sub,1/x"}, false},
      {"an attached drive, a folder above kept", true, {"a"}, false},
      {"an attached drive, no keep list", true, {}, true},
  };
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string user = pw->pw_name;
  each_case_both_ways(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [&](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("a/sub,1/x", "keep me");
        const std::string view = c.drive ? "/media/" + user + "/X" : h + "/view";
        if (c.drive && !v.mounts.tmpfs("/media")) GTEST_SKIP() << "this system does not allow a test to mount";
        if (!v.mounts.bindfs_as_a_drive(h + "/a/sub,1", view, v.w.home.root() + "/device"))
          GTEST_SKIP() << "no FUSE or loop device here (/dev/fuse, bindfs or losetup missing)";
        std::vector<std::string> keep;
        for (const auto& k : c.keep) keep.push_back(h + "/" + k);
        const std::string request = view + "/x";
        // A drive's paths come from a scan or a listing of it.
        if (c.drive) {
          ASSERT_TRUE(explorer::explore_path(v.w.app, std::make_shared<scan::ScanControl>(), view).ok());
        }
        const auto before = clean_support::snapshot(h + "/a");
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, keep);
        ASSERT_TRUE(r.ok()) << r.error();
        if (c.removed) {
          EXPECT_EQ(errors_of(*r), "");
          EXPECT_FALSE(support::exists(h + "/a/sub,1/x"));
          return;
        }
        EXPECT_EQ(errors_of(*r), request + "|" + app::kOtherViewText + "\n");
        EXPECT_EQ(clean_support::snapshot(h + "/a"), before);
      });
}

// A home folder that is itself a FUSE file system (an encrypted home, say)
// is cleaned with a Keep List as any home is: its own mount shows it.
TEST(OtherViews, AHomeOnAFuseFileSystemIsCleanedWithAKeepList) {
  struct Case {
    const char* what;
    bool as_a_drive;  // naming a block device
    bool to_trash;
  };
  const std::vector<Case> cases = {
      {"bindfs, deleted", false, false},
      {"bindfs, to the Trash", false, true},
      {"naming a block device, deleted", true, false},
      {"naming a block device, to the Trash", true, true},
  };
  each_case(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [](ViewWorld& v, const Case& c) {
        const bool to_trash = c.to_trash;
        const std::string& h = v.h;
        const std::string stored = v.w.home.root() + "/stored,1";
        // Made where the view's files are stored: the home is first read
        // by the clean, as it may be right after the home is mounted.
        v.w.home.file(stored + "/Downloads/x", "may go");
        v.w.home.file(stored + "/k/kept", "keep me");
        if (c.as_a_drive ? !v.mounts.bindfs_as_a_drive(stored, h, v.w.home.root() + "/device")
                         : !v.mounts.bindfs(stored, h))
          GTEST_SKIP() << "no FUSE or loop device here (/dev/fuse, bindfs or losetup missing)";
        const std::string x = h + "/Downloads/x";
        auto r = app::clean_files(v.w.app, {x}, trash_of(x, to_trash), true, {h + "/k"});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), "");
        EXPECT_FALSE(support::exists(x));
        EXPECT_EQ(support::read_text(h + "/k/kept"), "keep me");
      });
}

// A bindfs view's mount table entry names the folder it shows: a keep entry
// written through the view keeps that folder's entry too, asked for by its
// own path. What is not kept still goes.
TEST(OtherViews, AKeepEntryWrittenThroughABindfsViewKeepsTheFolderItShows) {
  struct Case {
    const char* what;
    bool twice;           // ~/view is a bindfs view of ~/v1, a bindfs view of ~/a
    std::string keep;     // relative to the home
    std::string request;  // relative to the home
    bool kept;
  } cases[] = {
      {"the entry kept through the view", false, "view/x", "a/x", true},
      {"the view itself kept", false, "view", "a/x", true},
      {"the folder holding the kept entry asked for", false, "view/x", "a", true},
      {"a view of a view", true, "view/x", "a/x", true},
      {"another entry of the folder", false, "view/x", "a/y", false},
  };
  each_case_both_ways(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("a/x", "keep me");
        v.w.home.file("a/y", "may go");
        const bool made = c.twice ? v.mounts.bindfs(h + "/a", h + "/v1") && v.mounts.bindfs(h + "/v1", h + "/view")
                                  : v.mounts.bindfs(h + "/a", h + "/view");
        if (!made) GTEST_SKIP() << "no FUSE here (/dev/fuse or bindfs missing)";
        const std::string request = h + "/" + c.request;
        const auto before = clean_support::snapshot(h + "/a");
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, {h + "/" + c.keep});
        ASSERT_TRUE(r.ok()) << r.error();
        if (!c.kept) {
          EXPECT_EQ(errors_of(*r), "");
          EXPECT_FALSE(support::exists(request));
          EXPECT_EQ(support::read_text(h + "/a/x"), "keep me");
          return;
        }
        EXPECT_EQ(errors_of(*r), request + "|" + app::kKeptText + "\n");
        EXPECT_EQ(clean_support::snapshot(h + "/a"), before);
        EXPECT_FALSE(support::exists(h + "/.local/share/Trash/files/x"));
      });
}

// The Trash of a file system mounted inside the home is made at its top
// folder: never when that folder would be a kept one.
TEST(OtherViews, ATrashFolderIsNeverMadeInsideAKeptFolder) {
  in_a_fresh_world(Tools::fake, [](ViewWorld& v) {
    const std::string& h = v.h;
    if (!v.mounts.tmpfs(h + "/drive")) GTEST_SKIP() << "this system does not allow a test to mount";
    for (const std::string& keep : {"/drive/.Trash-" + kUid, std::string("/drive/.Trash")}) {
      SCOPED_TRACE(keep);
      const std::string y = v.w.home.file("drive/y", "may go");
      auto r = app::clean_files(v.w.app, {y}, std::vector{y}, true, {h + keep});
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(errors_of(*r), y + "|Couldn't move this to the Trash (its drive's Trash folder would lie inside a "
                                   "folder on your Keep List). Nothing was deleted.\n");
      EXPECT_EQ(support::read_text(y), "may go");
      EXPECT_FALSE(support::exists(h + "/drive/.Trash-" + kUid));
    }
    // Not kept: the item goes to that Trash.
    const std::string y = v.w.home.file("drive/y", "may go");
    auto r = app::clean_files(v.w.app, {y}, std::vector{y}, true, {h + "/elsewhere"});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(errors_of(*r), "");
    EXPECT_EQ(support::read_text(h + "/drive/.Trash-" + kUid + "/files/y"), "may go");
  });
}

// Emptying the Trash with the keep list: what it holds stays, whether kept
// by its own path, inside a kept folder, or shown through another view of
// one; the rest goes.
TEST(OtherViews, EmptyingTheTrashLeavesKeptEntries) {
  const std::string home_trash = ".local/share/Trash/files";
  struct Case {
    const char* what;
    bool view;         // a bind view of the drive's folder at ~/view
    std::string keep;  // relative to the home, "" for none
    bool home_kept, drive_kept;
  };
  const std::vector<Case> cases = {
      {"no keep list", false, "", false, false},
      {"a home Trash entry kept by its path", false, home_trash + "/k", true, false},
      {"the drive's Trash inside a kept folder", false, "a", false, true},
      {"the drive's Trash inside a kept folder, also seen through a view", true, "a", false, true},
      {"a drive Trash entry kept through a view", true, "view/.Trash-" + kUid + "/files/z", false, true},
  };
  each_case(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [&](ViewWorld& v, const Case& c) {
        const std::string& h = v.h;
        if (!v.mounts.tmpfs(h + "/a/sub")) GTEST_SKIP() << "this system does not allow a test to mount";
        if (c.view) {
          ASSERT_TRUE(v.mounts.bind(h + "/a/sub", h + "/view"));
        }
        v.w.home.file(home_trash + "/k", "kept?");
        v.w.home.file(home_trash + "/o", "goes");
        v.w.home.file("a/sub/.Trash-" + kUid + "/files/z", "kept?");
        v.w.home.dir("a/sub/.Trash-" + kUid + "/info");
        auto freed =
            app::empty_trash(v.w.app, c.keep.empty() ? std::vector<std::string>{} : std::vector{h + "/" + c.keep});
        ASSERT_TRUE(freed.ok()) << freed.error();
        EXPECT_FALSE(support::exists(h + "/" + home_trash + "/o"));
        EXPECT_EQ(support::exists(h + "/" + home_trash + "/k"), c.home_kept);
        EXPECT_EQ(support::exists(h + "/a/sub/.Trash-" + kUid + "/files/z"), c.drive_kept);
      });
}

// An overlay's folders as the mount table names them may not be where
// they are: typed relative, through a link re-pointed since, through a
// folder moved since, on a file system no longer mounted where the text
// says. What it shows is then not known: nothing is cleaned through it, nor
// a Trash folder made on it, while the Keep List holds entries; its own
// Trash folder, where it lies in the kept folder, is left when the Trash is
// emptied.
struct TypedOverlay {
  const char* what;
  // Makes ~/view, showing x and y (and, through it, a Trash folder of its
  // own) from the folder `holds`, relative to the home.
  std::function<bool(ViewWorld&)> make;
  std::string holds;
  // Emptying the Trash leaves the view's own Trash folder: it lies in the
  // kept ~/a, or the view shows nothing as its folders' (an overlay of
  // folders on two file systems gives its entries inode numbers of its own).
  bool trash_kept;
};

std::vector<TypedOverlay> typed_overlays() {
  auto files = [](ViewWorld& v, const std::string& in) {
    v.w.home.file(in + "/x", "keep me");
    v.w.home.file(in + "/y", "keep me too");
  };
  return {
      {"its folders typed relative, inside the kept folder",
       [=](ViewWorld& v) {
         files(v, "a/up");
         v.w.home.dir("a/work");
         v.w.home.dir("low");
         return v.mounts.overlay_typed_in(v.h + "/a", "lowerdir=../low,upperdir=up,workdir=work", v.h + "/view");
       },
       "a/up", true},
      {"its folders typed through a link re-pointed since",
       [=](ViewWorld& v) {
         files(v, "a/up");
         v.w.home.dir("a/work");
         v.w.home.dir("low");
         v.w.home.dir("b/up");
         const std::string link = v.w.home.symlink("ln", v.h + "/a");
         if (!v.mounts.overlay(v.h + "/low", link + "/up", link + "/work", v.h + "/view")) return false;
         return ::unlink(link.c_str()) == 0 && ::symlink((v.h + "/b").c_str(), link.c_str()) == 0;
       },
       "a/up", true},
      {"a folder on the way moved into the kept folder since",
       [=](ViewWorld& v) {
         files(v, "p/up");
         v.w.home.dir("p/work");
         v.w.home.dir("low");
         v.w.home.dir("a");
         if (!v.mounts.overlay(v.h + "/low", v.h + "/p/up", v.h + "/p/work", v.h + "/view")) return false;
         return ::rename((v.h + "/p").c_str(), (v.h + "/a/p").c_str()) == 0;
       },
       "a/p/up", true},
      {"its folders on a file system no longer mounted where the text says",
       [=](ViewWorld& v) {
         if (!v.mounts.tmpfs(v.h + "/t")) return false;
         files(v, "t/up");
         v.w.home.dir("t/work");
         v.w.home.dir("low");
         return v.mounts.overlay(v.h + "/low", v.h + "/t/up", v.h + "/t/work", v.h + "/view") &&
                v.mounts.bind(v.h + "/t", v.h + "/a/t") && v.mounts.detach(v.h + "/t");
       },
       "a/t/up", true},
      {"its upper folder right, a lower one typed relative: entries of that one",
       [=](ViewWorld& v) {
         files(v, "a/low");
         v.w.home.dir("up");
         v.w.home.dir("work");
         return v.mounts.overlay_typed_in(v.h + "/a", "lowerdir=low,upperdir=" + v.h + "/up,workdir=" + v.h + "/work",
                                          v.h + "/view");
       },
       "a/low", false},
      {"an overlay of such an overlay",
       [=](ViewWorld& v) {
         files(v, "a/up");
         v.w.home.dir("a/work");
         v.w.home.dir("low");
         return v.mounts.overlay_typed_in(v.h + "/a", "lowerdir=../low,upperdir=up,workdir=work", v.h + "/v1") &&
                v.mounts.overlay(v.h + "/v1", v.h + "/up2", v.h + "/work2", v.h + "/view");
       },
       "a/up", true},
  };
}

TEST(OtherViews, AnOverlayWhoseFoldersTheTableNoLongerNamesIsAViewOfUnknownSource) {
  each_case_both_ways(
      typed_overlays(), Tools::fake, [](const TypedOverlay& c) { return c.what; },
      [](ViewWorld& v, const TypedOverlay& c, bool to_trash) {
        const std::string& h = v.h;
        if (!c.make(v)) GTEST_SKIP() << "this system does not allow a test to mount an overlay";
        ASSERT_EQ(support::read_text(h + "/view/x"), "keep me");
        v.w.home.file("view/.Trash-" + kUid + "/files/z", "in its Trash");
        v.w.home.dir("view/.Trash-" + kUid + "/info");
        const std::vector<std::string> requests{h + "/view/x", h + "/view/y"};
        const auto before = clean_support::snapshot(h + "/a");
        auto r = app::clean_files(v.w.app, requests, to_trash ? std::optional(requests) : std::nullopt, true,
                                  {h + "/a"});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), requests[0] + "|" + app::kOtherViewText + "\n" + requests[1] + "|" +
                                     app::kOtherViewText + "\n");
        EXPECT_EQ(support::read_text(h + "/" + c.holds + "/x"), "keep me");
        EXPECT_EQ(support::read_text(h + "/view/y"), "keep me too");
        EXPECT_EQ(clean_support::snapshot(h + "/a"), before);
        auto freed = app::empty_trash(v.w.app, {h + "/a"});
        ASSERT_TRUE(freed.ok()) << freed.error();
        EXPECT_EQ(support::exists(h + "/view/.Trash-" + kUid + "/files/z"), c.trash_kept);
      });
}

// The other way round: a keep entry written through such an overlay keeps
// the entry it shows, asked for by its own path.
TEST(OtherViews, AKeepEntryWrittenThroughSuchAnOverlayKeepsTheEntryItShows) {
  struct Case {
    const char* what;
    std::string keep, request;  // relative to the home
    bool kept;
  };
  const std::vector<Case> cases = {
      {"the entry kept through the overlay", "view/x", "a/up/x", true},
      {"the overlay's top folder kept", "view", "a/up/x", true},
      {"a folder of it kept", "view/d", "a/up/d/z", true},
      {"another entry asked for", "view/x", "a/up/y", false},
  };
  each_case_both_ways(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("a/up/x", "keep me");
        v.w.home.file("a/up/y", "may go");
        v.w.home.file("a/up/d/z", "keep me");
        v.w.home.dir("a/work");
        v.w.home.dir("low");
        if (!v.mounts.overlay_typed_in(h + "/a", "lowerdir=../low,upperdir=up,workdir=work", h + "/view"))
          GTEST_SKIP() << "this system does not allow a test to mount an overlay";
        const std::string request = h + "/" + c.request;
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, {h + "/" + c.keep});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), c.kept ? request + "|" + app::kKeptText + "\n" : "");
        EXPECT_EQ(support::exists(request), c.kept);
      });
}

// What a clean reads of the mounts at its start must still be what the
// request is on: a view made since, or one that took over the id of a view
// gone since, shows what the clean did not read. Changed while the clean
// runs, after its first item.
TEST(OtherViews, AViewMadeOrReplacedDuringTheCleanIsAViewOfUnknownSource) {
  struct Case {
    const char* what;
    bool bound_at_start;  // ~/view a bind mount of ~/b when the clean starts
    std::function<bool(ViewWorld&)> change;
  };
  const std::vector<Case> cases = {
      {"a bind mount of the kept folder's folder made", false,
       [](ViewWorld& v) { return v.mounts.bind(v.h + "/a/sub", v.h + "/view"); }},
      {"a bindfs view of it made", false,
       [](ViewWorld& v) { return v.mounts.bindfs(v.h + "/a/sub", v.h + "/view"); }},
      {"a bindfs view of a bind mount of it made", false,
       [](ViewWorld& v) {
         return v.mounts.bind(v.h + "/a/sub", v.h + "/v1") && v.mounts.bindfs(v.h + "/v1", v.h + "/view");
       }},
      {"a view of another folder replaced by a bind mount of it", true,
       [](ViewWorld& v) { return v.mounts.detach(v.h + "/view") && v.mounts.bind(v.h + "/a/sub", v.h + "/view"); }},
      {"a view of another folder replaced by a bindfs view of it", true,
       [](ViewWorld& v) { return v.mounts.detach(v.h + "/view") && v.mounts.bindfs(v.h + "/a/sub", v.h + "/view"); }},
      {"a view of another folder replaced by a tmpfs", true,
       [](ViewWorld& v) {
         return v.mounts.detach(v.h + "/view") && v.mounts.tmpfs(v.h + "/view") &&
                !v.w.home.file("view/x", "on the tmpfs").empty();
       }},
  };
  each_case_both_ways(
      cases, Tools::real, [](const Case& c) { return c.what; },
      [](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("a/sub/x", "keep me");
        v.w.home.file("b/x", "another folder's");
        v.w.home.dir("view");
        if (c.bound_at_start) {
          ASSERT_TRUE(v.mounts.bind(h + "/b", h + "/view"));
        }
        const std::string first = v.w.home.file("first", "may go");
        const std::string request = h + "/view/x";
        bool changed = false, made = false;
        v.w.rec->on_event = [&](const platform::headless::Event& e) {
          if (changed || e.name != "clean-progress" || base::parse_json(e.payload)["path"] != first) return;
          changed = true;
          made = c.change(v);
        };
        const std::vector<std::string> paths{first, request};
        auto r = app::clean_files(v.w.app, paths, to_trash ? std::optional(paths) : std::nullopt, true, {h + "/a"});
        v.w.rec->on_event = nullptr;
        ASSERT_TRUE(changed);
        if (!made) GTEST_SKIP() << "no FUSE here (/dev/fuse or bindfs missing)";
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), request + "|" + app::kOtherViewText + "\n");
        EXPECT_FALSE(support::exists(first));
        EXPECT_EQ(support::read_text(h + "/a/sub/x"), "keep me");
        EXPECT_TRUE(support::exists(request));
      });
}

// More spellings of one folder than an ordinary system has: those not
// reached may be the kept one, so none is known.
TEST(OtherViews, PastTheSpellingsAnOrdinarySystemHasNoneIsKnown) {
  each_case(
      std::vector{false, true}, Tools::fake, [](bool to_trash) { return to_trash ? "to the Trash" : "deleted"; },
      [](ViewWorld& v, bool to_trash) {
        const std::string& h = v.h;
        if (!v.mounts.tmpfs(h + "/t")) GTEST_SKIP() << "this system does not allow a test to mount";
        v.w.home.file("t/x", "keep me");
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(v.mounts.bind(h + "/t", h + "/b/" + std::to_string(i)));
        // The kept folder's own mount of it listed last.
        ASSERT_TRUE(v.mounts.bind(h + "/t", h + "/a/sub"));
        const std::string request = h + "/b/299/x";
        auto r = app::clean_files(v.w.app, {request}, trash_of(request, to_trash), true, {h + "/a"});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), request + "|" + app::kOtherViewText + "\n");
        EXPECT_EQ(support::read_text(h + "/a/sub/x"), "keep me");
      });
}

// A folder with a drive, share or bind mount somewhere inside it: the
// delete leaves it whole, and so does the Trash, with the same text, rather
// than carry the mount off where emptying could not remove it. A path that
// is itself a mount point says so.
TEST(MountsInACleanedFolder, TheTrashRefusesAFolderHoldingAMountAsTheDeleteDoes) {
  const std::string inside = app::friendly_io_error(base::IoError{0, base::kMountInsideText});
  struct Case {
    const char* what;
    bool bind;         // a bind mount, else a tmpfs
    std::string at;    // where the mount is, relative to the home
    std::string text;  // for a clean of ~/d
  };
  const std::vector<Case> cases = {
      {"a tmpfs deep inside", false, "d/inner/m", inside},
      {"a bind mount inside", true, "d/b", inside},
      {"the folder itself a tmpfs", false, "d", app::kMountPointText},
      {"the folder itself a bind mount", true, "d", app::kMountPointText},
  };
  each_case_both_ways(
      cases, Tools::fake, [](const Case& c) { return c.what; },
      [](ViewWorld& v, const Case& c, bool to_trash) {
        const std::string& h = v.h;
        v.w.home.file("elsewhere/e", "theirs");
        v.w.home.file("d/file", "mine");
        ASSERT_TRUE(c.bind ? v.mounts.bind(h + "/elsewhere", h + "/" + c.at) : v.mounts.tmpfs(h + "/" + c.at));
        v.w.home.file(c.at + "/on-the-mount", "stays");
        const std::string d = h + "/d";
        auto r = app::clean_files(v.w.app, {d, v.w.home.file("after", "x")}, trash_of(d, to_trash), false, {});
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_FALSE(r->errors.empty());
        EXPECT_EQ(r->errors[0].path + "|" + r->errors[0].error, d + "|" + c.text);
        // A failed removal: the walk stops there.
        EXPECT_EQ(r->untouched_paths, std::vector<std::string>{h + "/after"});
        EXPECT_EQ(support::read_text(h + "/" + c.at + "/on-the-mount"), "stays");
        EXPECT_FALSE(support::exists(h + "/.local/share/Trash/files/d"));
      });
}

// A file mounted over another one (a bind mount of a file) is a mount point
// as a folder is: neither removed nor moved, with the same text.
TEST(MountsInACleanedFolder, AFileThatIsAMountPointSaysSo) {
  each_case(
      std::vector{false, true}, Tools::fake, [](bool to_trash) { return to_trash ? "to the Trash" : "deleted"; },
      [](ViewWorld& v, bool to_trash) {
        const std::string theirs = v.w.home.file("elsewhere/e", "theirs");
        const std::string f = v.w.home.file("Downloads/f", "under");
        ASSERT_EQ(::mount(theirs.c_str(), f.c_str(), nullptr, MS_BIND, nullptr), 0);
        auto r = app::clean_files(v.w.app, {f}, trash_of(f, to_trash), true, {});
        ::umount2(f.c_str(), MNT_DETACH);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(errors_of(*r), f + "|" + app::kMountPointText + "\n");
        EXPECT_EQ(support::read_text(theirs), "theirs");
        EXPECT_EQ(support::read_text(f), "under");
      });
}

}  // namespace
