#include "removal/verdict.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using removal::CleanAction;

// Where each keep entry really is and what it names, worked out for every
// entry on its own, the whole entry resolved: what the clean's reading of
// the keep list, which shares the work between entries of one folder, must
// give for every spelling.
std::vector<std::string> real_entries_one_by_one(const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& entry : keep) {
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) continue;
    if (char* real = ::realpath(entry.c_str(), nullptr)) {
      out.emplace_back(real);
      std::free(real);
      continue;
    }
    const std::string name = base::file_name(entry);
    if (name.empty() || name == "." || name == "..") continue;
    if (char* real = ::realpath(base::parent(entry).c_str(), nullptr)) {
      out.push_back(base::join(real, name));
      std::free(real);
    }
  }
  return out;
}

removal::KeptEntries kept_one_by_one(const std::vector<std::string>& keep) {
  removal::KeptEntries kept;
  struct stat root;
  if (::stat("/", &root) != 0) return kept;
  auto add_name = [&](const std::string& folder, const std::string& name) {
    struct stat st;
    if (name.empty() || name == "." || name == ".." || folder.empty() || ::stat(folder.c_str(), &st) != 0) return;
    kept.names.insert({scan::id_of(st), name});
  };
  for (const auto& entry : keep) {
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) continue;
    struct stat st, own;
    const bool there = ::stat(entry.c_str(), &st) == 0;
    if (there && scan::id_of(st) == scan::id_of(root)) continue;
    if (there) {
      kept.ids.insert(scan::id_of(st));
      if (S_ISDIR(st.st_mode)) kept.folders.insert(scan::id_of(st));
    }
    const bool named = ::lstat(entry.c_str(), &own) == 0;
    if (named) kept.ids.insert(scan::id_of(own));
    add_name(base::parent(entry), base::file_name(entry));
    if (named && S_ISLNK(own.st_mode)) {
      const std::string real = base::real_path_or_same(entry);
      if (real != entry) add_name(base::parent(real), base::file_name(real));
    }
  }
  return kept;
}

TEST(KeepEntriesOnDisk, AsEachEntryResolvedWholeGives) {
  support::FakeHome h;
  const std::string home = h.home();
  h.file("a/f", "x");
  h.file("a/d/inner", "x");
  h.symlink("a/lf", home + "/a/f");
  h.symlink("a/ld", home + "/a/d");
  h.symlink("a/rel", "d/inner");
  h.symlink("a/dangling", home + "/nowhere");
  h.symlink("a/loop", home + "/a/loop");
  h.symlink("alias", home + "/a");
  h.symlink("up", h.root());
  h.file(h.root() + "/beside/g", "x");
  const std::vector<std::string> names = {
      "f",         "d",           "d/",          "d//",        "d/.",      "d/..",         "d/inner",
      "d/../f",    "lf",          "lf/",         "ld",         "ld/",      "ld/inner",     "ld/../f",
      "rel",       "dangling",    "dangling/x",  "loop",       "loop/x",   "f/x",          "f/",
      "f/..",      "missing",     "missing/x",   "missing/..", "d/gone",   "d/gone/deeper", ".",
      "..",        "./f",         "/f",          "",           "dangling/..",
  };
  std::vector<std::string> keep = {"/", "//", "/.", "relative/x", std::string("/a\0b", 4), ""};
  for (const std::string& folder : {home + "/a", home + "//a", home + "/alias", home + "/./alias", home + "/up/" +
                                        base::file_name(home) + "/a"})
    for (const auto& n : names) keep.push_back(folder + "/" + n);
  keep.push_back(h.root() + "/beside/g");
  keep.push_back(home + "/up/beside");
  keep.push_back(home + "/up/beside/g");
  keep.push_back(home + "/nowhere/at/all");

  const removal::KeepOnDisk got = removal::read_keep_list(keep);
  const removal::KeptEntries want = kept_one_by_one(keep);
  EXPECT_EQ(got.real, real_entries_one_by_one(keep));
  EXPECT_EQ(got.kept.ids, want.ids);
  EXPECT_EQ(got.kept.folders, want.folders);
  EXPECT_EQ(got.kept.names, want.names);
  // Each entry alone, in case sharing a folder hides a difference.
  for (const auto& entry : keep) {
    const removal::KeepOnDisk one = removal::read_keep_list({entry});
    EXPECT_EQ(one.real, real_entries_one_by_one({entry})) << entry;
    EXPECT_EQ(one.kept.ids, kept_one_by_one({entry}).ids) << entry;
    EXPECT_EQ(one.kept.names, kept_one_by_one({entry}).names) << entry;
  }
}

// Rules built anywhere protect as the clean's own do: a tidy's companion
// that is a protected entry, or a folder holding one at any depth, is never
// offered for removal.
TEST(RemovalRules, ProtectWhereverTheyAreBuilt) {
  support::FakeHome h;
  h.file(".claude/file-history/claude-code-sessions/s.json", "x");
  h.file(".claude/file-history/S/deep/globalStorage/state.vscdb", "x");
  h.file(".claude/projects/globalStorage/state.vscdb/s.json", "x");
  h.file(".claude/file-history/T/plain", "x");
  const struct {
    const char* companion;
    bool offered;
  } cases[] = {
      {".claude/file-history/claude-code-sessions", false},
      {".claude/file-history/S", false},
      {".claude/projects/globalStorage/state.vscdb", false},
      {".claude/file-history/T", true},
  };
  const auto rules = removal::RemovalRules::current();
  for (const auto& c : cases) EXPECT_EQ(rules.open_companion(h.path(c.companion)).has_value(), c.offered) << c.companion;
}

// A Trash entry is asked after the Trash was listed, and only the remover
// removes it: an entry gone since holds nothing back, one that no longer
// opens as the folder it was listed as is not known whole, and a protected
// entry inside is the remover's to leave, not this question's (a request
// holding one is refused whole: the verdict's table below).
TEST(RemovalRules, ATrashEntryIsAskedAsTheRemoverWillMeetIt) {
  support::FakeHome h;
  h.file("trash/now-a-file", "x");
  h.file("trash/holds-protected/claude-code-sessions/s.json", "x");
  h.file("trash/holds-kept/k", "keep me");
  h.file("trash/plain/x", "x");
  h.file("trash/holds-a-kept-name/x", "x");
  h.file("elsewhere/kept", "keep me");
  base::Fd dir(::open(h.path("trash").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir.valid());
  const std::string real_dir = base::folder_path(dir.get());
  // Each entry as it was listed: a folder.
  struct stat listed;
  ASSERT_EQ(::stat(h.path("trash/plain").c_str(), &listed), 0);
  const struct {
    const char* name;
    bool kept;
  } cases[] = {
      {"gone", false},        // gone since it was listed
      {"now-a-file", true},   // no longer opens as a folder
      {"holds-protected", false},
      {"holds-kept", true},
      {"holds-a-kept-name", true},  // a keep entry inside it that is not there yet
      {"plain", false},
  };
  const auto rules = removal::RemovalRules::for_trash(
      h.home(), {h.path("elsewhere/kept"), h.path("trash/holds-kept/k"), h.path("trash/holds-a-kept-name/later/k")});
  for (const auto& c : cases) {
    struct stat own = listed;
    if (std::string(c.name) != "gone" && std::string(c.name) != "now-a-file") {
      ASSERT_EQ(::lstat(h.path(std::string("trash/") + c.name).c_str(), &own), 0);
    }
    EXPECT_EQ(rules.keeps_trash_entry(dir.get(), real_dir, c.name, own), c.kept) << c.name;
  }
  // Without a keep list, nothing in the Trash is kept.
  const auto none = removal::RemovalRules::for_trash(h.home(), {});
  for (const auto& c : cases) EXPECT_FALSE(none.keeps_trash_entry(dir.get(), real_dir, c.name, listed)) << c.name;
}

// The safety rules' verdict on one path, apart from acting on it: which
// rule decides when several could, and that deciding changes nothing on
// disk and runs no tool, whatever the verdict.
TEST(CleanVerdict, TheFirstRuleThatAppliesDecidesAndNothingChanges) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  tools.add("docker");
  tools.add("xcrun");
  const std::string home = h.home(), root = h.root();
  h.file("Library/Caches/a", "x");
  h.file("Library/Caches/d/inner", "x");
  h.file("Library/Caches/d/kept", "x");
  h.file("Library/Caches/x", "x");
  h.file("Library/Caches/kept-elsewhere", "x");
  ASSERT_EQ(::link(h.path("Library/Caches/kept-elsewhere").c_str(), h.path("Library/Caches/hard").c_str()), 0);
  h.symlink("Library/Caches/dangling", root + "/nowhere");
  h.symlink("alias", home + "/Library/Caches");
  h.file("Library/Application Support/Code/User/globalStorage/state.vscdb", "db");
  h.symlink("gs", home + "/Library/Application Support/Code/User/globalStorage");
  h.file(".gemini/antigravity-ide/state", "x");
  h.file(std::string("Downloads/") + support::kNonUtf8Name, "x");
  h.dir("Projects/app/.git");
  h.symlink("app-link", home + "/Projects/app");
  h.dir(root + "/srv/.git");
  h.file(root + "/elsewhere/f", "x");
  const std::string not_text = base::lossy_utf8(home + "/Downloads/" + support::kNonUtf8Name);
  h.file("Downloads/x\xff", "not text");
  h.file("Downloads/x\xEF\xBF\xBD", "its look-alike");
  h.dir("Projects/r\xfe/.git");
  h.dir("Projects/r\xEF\xBF\xBD/.git");

  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> keep;
    bool to_trash;
    CleanAction want;
  } cases[] = {
      {"a file", home + "/Library/Caches/a", {}, false, CleanAction::Delete},
      {"a file the page sent to the Trash", home + "/Library/Caches/a", {}, true, CleanAction::Trash},
      {"a folder", home + "/Library/Caches/d", {}, false, CleanAction::Delete},
      {"a folder holding a kept file", home + "/Library/Caches/d", {home + "/Library/Caches/d/kept"}, true,
       CleanAction::Kept},
      {"a hard link of a kept file", home + "/Library/Caches/hard", {home + "/Library/Caches/kept-elsewhere"}, false,
       CleanAction::Kept},
      {"kept through a link to its folder", home + "/alias/x", {home + "/Library/Caches/x"}, false,
       CleanAction::Kept},
      {"kept, though outside: the Keep List is read first", root + "/elsewhere/f", {root + "/elsewhere"}, false,
       CleanAction::Kept},
      {"outside", root + "/elsewhere/f", {}, true, CleanAction::Outside},
      {"outside and not there", root + "/elsewhere/none", {}, false, CleanAction::Outside},
      {"the home itself", home, {}, false, CleanAction::Outside},
      {"inside and not there", home + "/Library/Caches/none", {}, false, CleanAction::Gone},
      {"a link whose target is gone", home + "/Library/Caches/dangling", {}, false, CleanAction::Gone},
      {"a file written as a folder", home + "/Library/Caches/a/", {}, true, CleanAction::Gone},
      {"a name that was not valid text", not_text, {}, false, CleanAction::NotText},
      {"a name that reads as one beside it that is not text", home + "/Downloads/x\xEF\xBF\xBD", {}, true,
       CleanAction::LookAlike},
      {"refs of a repository whose name reads as one beside it that is not text",
       "gitrefs://" + home + "/Projects/r\xEF\xBF\xBD", {}, false, CleanAction::LookAlike},
      {"in use", home + "/.gemini/antigravity-ide/state", {}, false, CleanAction::InUse},
      {"a protected name behind a link", home + "/gs/state.vscdb", {}, true, CleanAction::Protected},
      {"a folder holding a protected name", home + "/Library/Application Support/Code", {}, false,
       CleanAction::Protected},
      {"kept beats protected", home + "/gs/state.vscdb", {home + "/gs"}, false, CleanAction::Kept},
      {"Docker's", "docker://builder", {}, false, CleanAction::Docker},
      {"Docker's, kept by its text", "docker://builder", {"docker://builder"}, false, CleanAction::Kept},
      {"a simulator", "simctl://AAAAAAAA-1111-2222-3333-444444444444", {}, true, CleanAction::Simulator},
      {"a repository's refs", "gitrefs://" + home + "/Projects/app", {}, false, CleanAction::GitRefs},
      {"a kept repository's refs through a link", "gitrefs://" + home + "/app-link", {home + "/Projects/app"}, false,
       CleanAction::Kept},
      {"refs of a repository outside", "gitrefs://" + root + "/srv", {}, false, CleanAction::Outside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = clean_support::snapshot(root);
    const removal::CleanVerdict v = removal::clean_verdict(c.path, removal::RemovalRules::current(c.keep), c.to_trash);
    EXPECT_EQ(v.action, c.want);
    EXPECT_EQ(clean_support::snapshot(root), before);
    if (c.want == CleanAction::Delete || c.want == CleanAction::Trash) {
      // What is to go is the entry that was checked, from its own folder.
      ASSERT_TRUE(v.target.has_value());
      EXPECT_EQ(v.target->name, base::file_name(c.path));
      struct stat st;
      ASSERT_EQ(::lstat(c.path.c_str(), &st), 0);
      EXPECT_EQ(v.status.st_ino, st.st_ino);
      EXPECT_EQ(v.status.st_dev, st.st_dev);
    } else {
      EXPECT_FALSE(v.target.has_value());
    }
    if (c.want == CleanAction::GitRefs) {
      EXPECT_EQ(v.repo, c.path.substr(10));
    }
  }
  EXPECT_TRUE(tools.calls("docker").empty());
  EXPECT_TRUE(tools.calls("xcrun").empty());
}

}  // namespace

namespace {

// Below the mount point of a file system that folds case (FAT, exFAT), a
// keep entry names what the file system finds by it, whatever the case a
// request writes its names in; the folders above the mount point, and a
// mount that does not fold case, still tell case apart. Told by the table
// alone: the folder here is an ordinary one that the table calls FAT.
TEST(RemovalRules, BelowAMountThatFoldsCaseKeepEntriesMatchAnyCase) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  const std::string card = h.path("CARD");
  for (const char* f : {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG", "Notes/a.txt", "CAFÉ/menu.txt",
                        "ΩΜΈΓΑ/a.txt", "ЖУРНАЛ/a.txt", "PROJ/.git/HEAD"})
    h.file("CARD/" + std::string(f), f);
  base::Fd home_fd(::open(h.home().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(home_fd.valid());
  auto table = [&](bool folds) {
    platform::Mount m;
    m.id = 1u << 30;
    m.device = 4242;
    m.root = "/";
    m.point = card;
    m.fs_type = folds ? "vfat" : "ext4";
    m.folds_case = folds;
    return scan::MountViews({m}, base::mount_of(home_fd.get()));
  };
  struct Case {
    std::string keep;
    std::string request;
    bool folds;
    bool kept;
  } cases[] = {
      {card + "/dcim", card + "/DCIM/100CANON", true, true},
      {card + "/dcim/100canon/img_0001.jpg", card + "/DCIM/100CANON/IMG_0001.JPG", true, true},
      {card + "/dcim/100canon/img_0001.jpg", card + "/DCIM", true, true},
      {card + "/Dcim/100Canon/", card + "/DCIM/100CANON/IMG_0002.JPG", true, true},
      {card + "/café", card + "/CAFÉ/menu.txt", true, true},
      {card + "/ωμέγα", card + "/ΩΜΈΓΑ/a.txt", true, true},
      {card + "/журнал", card + "/ЖУРНАЛ", true, true},
      {card + "/proj", "gitrefs://" + card + "/PROJ", true, true},
      // What the entry does not name goes.
      {card + "/dcim", card + "/Notes/a.txt", true, false},
      {card + "/dcim/100canon/img_0001.jpg", card + "/DCIM/100CANON/IMG_0002.JPG", true, false},
      {card + "/dcim/100cano", card + "/DCIM/100CANON", true, false},
      {h.path("card") + "/DCIM", card + "/DCIM", true, false},
      {card + "/dcim", card + "/DCIM/100CANON", false, false},
  };
  for (const auto& c : cases) {
    const removal::RemovalRules rules(h.home(), {}, {c.keep}, table(c.folds));
    const removal::CleanVerdict v = removal::clean_verdict(c.request, rules, false);
    EXPECT_EQ(v.action == CleanAction::Kept, c.kept)
        << "keep " << c.keep << ", clean " << c.request << (c.folds ? "" : ", case told apart");
  }
}

}  // namespace
