#include "app/clean.h"
#include "platform/platform.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/prescan.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "support/clean_support.h"
#include "app/empty_trash.h"
#include "base/remove.h"
#include "support/fixture.h"
#include "support/fake_tools.h"

namespace {

using clean_support::CleanWorld;
using clean_support::snapshot;

scan::CleanResult clean(CleanWorld& w, const std::vector<std::string>& paths,
                        std::optional<std::vector<std::string>> trash = std::nullopt, bool ignore = false,
                        const std::vector<std::string>& keep = {}) {
  auto r = app::clean_files(w.app, paths, trash, ignore, keep);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : scan::CleanResult{};
}

std::vector<base::Json> progress(CleanWorld& w) {
  std::vector<base::Json> out;
  for (const auto& e : w.rec->events_named("clean-progress")) out.push_back(base::parse_json(e.payload));
  return out;
}

std::vector<std::pair<std::string, std::string>> errors_of(const scan::CleanResult& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : r.errors) out.push_back({e.path, e.error});
  return out;
}

// The platform's text for a removal the system refused.
const std::string kDenied = platform::texts().clean_permission_denied;

// ... because `path` is marked unchangeable.
std::string unchangeable(const std::string& path) {
  std::string t = platform::texts().clean_unchangeable;
  return t.replace(t.find("{path}"), 6, path);
}

TEST(CleanFiles, EmptyListDoesNothingAndEmitsNothing) {
  CleanWorld w;
  auto r = clean(w, {});
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.reclaimed_bytes, 0u);
  EXPECT_EQ(r.trashed_bytes, 0u);
  EXPECT_TRUE(r.untouched_paths.empty());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(w.rec->events.empty());
  EXPECT_FALSE(w.app.prescan->user_busy.load());
}

TEST(CleanFiles, WithoutHomeFailsBeforeAnything) {
  CleanWorld w;
  std::string f = w.home.file("Library/Caches/a", "x");
  support::ScopedEnv no_home("HOME", std::nullopt);
  auto r = app::clean_files(w.app, {f}, std::nullopt, false, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not find HOME directory");
  EXPECT_TRUE(w.rec->events.empty());
  EXPECT_TRUE(support::exists(f));
  EXPECT_FALSE(w.app.prescan->user_busy.load());
}

// The first rule that applies decides; skips never stop the walk.
TEST(CleanFiles, SkipRulesInOrder) {
  CleanWorld w;
  const std::string h = w.home.home();
  const std::string vscdb = w.home.file("Library/Application Support/Code/User/globalStorage/state.vscdb", "db");
  const std::string wal = w.home.file("Library/Application Support/Code/User/globalStorage/state.vscdb-wal", "w");
  const std::string sessions = w.home.file("Library/claude-code-sessions/s1.json", "{}");
  const std::string kept_child = w.home.file("Library/Caches/X/models/m.bin", "model");
  const std::string outside = w.home.file(w.home.root() + "/elsewhere/f", "o");
  struct Case {
    std::string path;
    std::vector<std::string> keep;
    std::string want;  // "" : removed without a message
  } cases[] = {
      // kept beats protected
      {vscdb, {h + "/Library/Application Support/Code"}, app::kKeptText},
      {vscdb, {}, app::kProtectedText},
      {vscdb + "/", {}, app::kProtectedText},
      {"C:\\x\\globalStorage\\state.vscdb", {}, app::kProtectedText},
      {sessions, {}, app::kProtectedText},
      // a folder that holds protected data is not removed with it
      {h + "/Library/Application Support/Code", {}, app::kProtectedText},
      {h + "/Library/Application Support/Code/User/globalStorage", {}, app::kProtectedText},
      {h + "/Library", {}, app::kProtectedText},
      // a folder that holds a kept folder is kept whole
      {h + "/Library/Caches/X", {h + "/Library/Caches/X/models/"}, app::kKeptText},
      {outside, {}, app::kOutsideText},
      {h + "/Library/../../elsewhere/f", {}, app::kOutsideText},
      {"gitrefs://" + w.home.root() + "/elsewhere", {}, app::kOutsideText},
      {h, {}, app::kOutsideText},
      {wal, {}, ""},
  };
  for (const auto& c : cases) {
    w.rec->clear();
    auto r = clean(w, {c.path}, std::nullopt, false, c.keep);
    if (c.want.empty()) {
      EXPECT_TRUE(r.errors.empty()) << c.path;
      EXPECT_FALSE(support::exists(c.path)) << c.path;
    } else {
      ASSERT_EQ(r.errors.size(), 1u) << c.path;
      EXPECT_EQ(r.errors[0].path, c.path);
      EXPECT_EQ(r.errors[0].error, c.want) << c.path;
    }
    EXPECT_TRUE(r.untouched_paths.empty());
  }
  EXPECT_TRUE(support::exists(vscdb));
  EXPECT_TRUE(support::exists(sessions));
  EXPECT_TRUE(support::exists(kept_child));
  EXPECT_TRUE(support::exists(outside));
}

TEST(CleanFiles, SchemeCleanerErrorStopsTheWalk) {
  CleanWorld w;
  std::string a = w.home.file("Library/Caches/a", "aaaa");
  auto r = clean(w, {"docker://nonsense", a});
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].path, "docker://nonsense");
  EXPECT_EQ(r.errors[0].error, "Unrecognised Docker item.");
  EXPECT_EQ(r.untouched_paths, std::vector<std::string>{a});
  EXPECT_TRUE(support::exists(a));
}

// Stop notice grammar, untouchedPaths and the events sent, for a failure
// (an immutable file) at different places.
TEST(CleanFiles, StopRule) {
  struct Case {
    size_t count;
    size_t failing;
    bool ignore;
    size_t events;
    std::string notice;  // "" : none
  } cases[] = {
      {3, 0, false, 1,
       "Stopped after the first failure, so 2 remaining items were not touched. Turn on \"Ignore System Write "
       "Failures\" in Settings to skip failures and keep going."},
      {2, 0, false, 1,
       "Stopped after the first failure, so 1 remaining item was not touched. Turn on \"Ignore System Write "
       "Failures\" in Settings to skip failures and keep going."},
      {3, 2, false, 3, ""},  // failure on the last path
      {3, 0, true, 3, ""},
  };
  for (const auto& c : cases) {
    CleanWorld w;
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.count; ++i) paths.push_back(w.home.file("Library/Caches/f" + std::to_string(i), "x"));
    clean_support::set_immutable(paths[c.failing], true);
    auto r = clean(w, paths, std::nullopt, c.ignore);
    clean_support::set_immutable(paths[c.failing], false);

    EXPECT_EQ(progress(w).size(), c.events);
    ASSERT_GE(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].path, paths[c.failing]);
    EXPECT_EQ(r.errors[0].error, unchangeable(paths[c.failing]));
    if (c.notice.empty()) {
      EXPECT_EQ(r.errors.size(), 1u);
      EXPECT_TRUE(r.untouched_paths.empty());
    } else {
      ASSERT_EQ(r.errors.size(), 2u);
      EXPECT_EQ(r.errors[1].path, "");
      EXPECT_EQ(r.errors[1].error, c.notice);
      EXPECT_EQ(r.untouched_paths, std::vector<std::string>(paths.begin() + 1, paths.end()));
      for (size_t i = 1; i < c.count; ++i) EXPECT_TRUE(support::exists(paths[i]));
    }
    if (c.ignore) {
      for (size_t i = 1; i < c.count; ++i) EXPECT_FALSE(support::exists(paths[i]));
    }
  }
}

TEST(CleanFiles, ProgressCarriesTheBytesOfEarlierPaths) {
  CleanWorld w;
  std::string a = w.home.file_of_size("Library/Caches/a", 8192);
  std::string b = w.home.file_of_size("Library/Caches/d/b", 4096);
  w.home.file_of_size("Library/Caches/d/sub/c", 4096);
  std::string d = w.home.path("Library/Caches/d");
  std::string gone = w.home.path("Library/Caches/never-there");
  std::string e = w.home.file_of_size("Library/Caches/e", 4096);
  auto r = clean(w, {a, d, gone, e}, std::vector<std::string>{d});
  auto ev = progress(w);
  ASSERT_EQ(ev.size(), 4u);
  uint64_t want[] = {0, 8192, 8192 + 8192, 8192 + 8192};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ev[i]["current"], i + 1);
    EXPECT_EQ(ev[i]["total"], 4);
    EXPECT_EQ(ev[i]["bytesReclaimed"], want[i]) << i;
  }
  EXPECT_EQ(ev[1]["path"], d);
  EXPECT_EQ(r.reclaimed_bytes, 8192u + 4096u);
  EXPECT_EQ(r.trashed_bytes, 8192u);
  EXPECT_TRUE(r.errors.empty());  // the missing path passes silently
  (void)b;
}

TEST(CleanFiles, TrashSetIsExactText) {
  CleanWorld w;
  std::string d = w.home.dir("Library/Caches/d");
  w.home.file("Library/Caches/d/f", "x");
  auto r = clean(w, {d}, std::vector<std::string>{d + "/"});
  EXPECT_FALSE(support::exists(d));
  EXPECT_EQ(r.trashed_bytes, 0u);
  EXPECT_FALSE(support::exists(w.trash_files() + "/d"));
}

TEST(CleanFiles, LinkToFolderIsRemovedAsALink) {
  CleanWorld w;
  std::string target = w.home.dir(w.home.root() + "/target");
  w.home.file(w.home.root() + "/target/inner", "keep me");
  std::string in_home_target = w.home.dir("Projects/real");
  w.home.file("Projects/real/inner", "keep me too");
  std::string l1 = w.home.symlink("Library/Caches/l1", target);
  std::string l2 = w.home.symlink("Library/Caches/l2", in_home_target);
  auto before = snapshot(w.home.root() + "/target");
  uint64_t link_sizes = support::allocated_size(l1) + support::allocated_size(l2);
  auto r = clean(w, {l1, l2 + "/"});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(support::exists(l1));
  EXPECT_FALSE(support::exists(l2));
  EXPECT_EQ(snapshot(w.home.root() + "/target"), before);
  EXPECT_EQ(support::read_text(in_home_target + "/inner"), "keep me too");
  EXPECT_EQ(r.reclaimed_bytes, link_sizes);
}

TEST(CleanFiles, GoneOrDanglingPassesSilentlyOtherStatusFailuresAreReported) {
  CleanWorld w;
  std::string dangling = w.home.symlink("Library/Caches/dangling", w.home.root() + "/nothing");
  std::string loop = w.home.symlink("Library/Caches/loop", w.home.path("Library/Caches/loop"));
  std::string plain = w.home.file("Library/Caches/plain", "x");
  auto r = clean(w, {dangling, w.home.path("Library/Caches/none"), plain + "/child", plain + "/", loop});
  EXPECT_EQ(errors_of(r),
            (std::vector<std::pair<std::string, std::string>>{
                {loop,
                 "Couldn't remove this (Too many levels of symbolic links (os error 40)). Try again, or add it to "
                 "your Keep List to skip it next time."}}));
  EXPECT_TRUE(support::exists(dangling));  // not removed: its target is gone
  EXPECT_TRUE(support::exists(plain));     // "plain/" names no folder
  EXPECT_TRUE(r.untouched_paths.empty());
}

TEST(CleanFiles, UnreadableStatusIsReportedNotCountedAsRemoved) {
  CleanWorld w;
  std::string locked = w.home.dir("Library/Caches/locked", 0700);
  std::string inner = w.home.file("Library/Caches/locked/f", "x");
  ::chmod(w.home.root().c_str(), 0755);
  std::string out = clean_support::run_as_nobody([&] {
    auto r = app::clean_files(w.app, {inner}, std::nullopt, false, {});
    if (!r.ok()) return std::string("error:") + r.error();
    std::string s;
    for (const auto& e : r->errors) s += e.path + "|" + e.error + "\n";
    return s;
  });
  EXPECT_EQ(out, inner + "|" + kDenied + "\n");
  EXPECT_TRUE(support::exists(inner));
}

TEST(CleanFiles, RemovalFailureTexts) {
  CleanWorld w;
  std::string busy = w.home.file("Library/Caches/busy", "x");
  std::string vanishing = w.home.file("Library/Caches/vanishing", "x");
  std::string odd = w.home.file("Library/Caches/odd", "x");
  base::remove_hooks().before_remove = [&](const std::string& name) {
    if (name == "busy") return EBUSY;
    if (name == "vanishing") ::unlink(vanishing.c_str());
    if (name == "odd") return EIO;
    return 0;
  };
  auto r = clean(w, {busy, vanishing, odd}, std::nullopt, true);
  EXPECT_EQ(errors_of(r),
            (std::vector<std::pair<std::string, std::string>>{
                {busy, "In use by another app. Quit that app, then clean again."},
                {vanishing, "Already gone. Nothing left to remove."},
                {odd,
                 "Couldn't remove this (Input/output error (os error 5)). Try again, or add it to your Keep List "
                 "to skip it next time."}}));
  EXPECT_TRUE(support::exists(busy));
}

TEST(CleanFiles, PermissionDeniedFromAnotherUser) {
  CleanWorld w;
  ::chmod(w.home.root().c_str(), 0755);
  std::string f = w.home.file("Library/Caches/owned-by-root", "x");
  std::string out = clean_support::run_as_nobody([&] {
    auto r = app::clean_files(w.app, {f}, std::nullopt, false, {});
    return r.ok() && r->errors.size() == 1 ? r->errors[0].error : std::string("unexpected");
  });
  EXPECT_EQ(out, kDenied);
  EXPECT_TRUE(support::exists(f));
}

// A removal refused because of a mark the user set (chattr +i or +a) says
// so, and names the entry or folder that carries it: the one the removal
// failed on, however deep inside the requested folder, or the folder that
// holds it. No owner needs changing there.
TEST(CleanFiles, MarkedUnchangeableSaysSoAndWhere) {
  CleanWorld w;
  clean_support::Marks marks;
  w.home.file("Library/Caches/imm.bin", "x");
  w.home.file("Library/Caches/app.log", "x");
  w.home.file("Library/Caches/tree/sub/stuck", "x");
  w.home.file("Library/Caches/tree/other", "x");
  w.home.file("Library/Caches/logs/app/today.log", "x");
  w.home.file("Library/Caches/box/y", "x");
  w.home.dir("Library/Caches/empty");
  const clean_support::MarkCase cases[] = {
      {"an immutable file", "imm.bin", "imm.bin", "i"},
      {"an append-only file", "app.log", "app.log", "a"},
      {"an immutable file deep inside the folder", "tree", "tree/sub/stuck", "i"},
      {"an append-only folder inside, its entry unmarked", "logs", "logs/app", "a"},
      {"the folder that holds it", "box/y", "box", "i"},
      {"an empty immutable folder", "empty", "empty", "i"},
  };
  const std::string caches = w.home.path("Library/Caches");
  std::vector<std::string> paths;
  std::vector<std::pair<std::string, std::string>> want;
  for (const auto& c : cases) {
    const std::string marked = base::join(caches, c.marked);
    if (!marks.set(marked, c.mark)) GTEST_SKIP() << "this file system takes no chattr marks: " << marked;
    paths.push_back(base::join(caches, c.request));
    want.push_back({paths.back(), unchangeable(marked)});
  }
  auto r = clean(w, paths, std::nullopt, true);
  EXPECT_EQ(errors_of(r), want);
  for (const auto& c : cases) EXPECT_TRUE(support::exists(base::join(caches, c.marked))) << c.what;
}

TEST(CleanFiles, InUseIsSkipped) {
  CleanWorld w;
  std::string f = w.home.file(".gemini/antigravity-ide/state", "x");
  auto r = clean(w, {f});
  EXPECT_EQ(errors_of(r), (std::vector<std::pair<std::string, std::string>>{{f, app::kInUseText}}));
  EXPECT_TRUE(support::exists(f));
}

// A link in a parent folder must not carry a removal out of the whitelist.
TEST(CleanFiles, LinkInParentFolderLeadingOutsideIsRefused) {
  CleanWorld w;
  std::string outside = w.home.dir(w.home.root() + "/system");
  w.home.file(w.home.root() + "/system/lib/libc.so", "precious");
  w.home.symlink("x", outside);
  auto before = snapshot(outside);
  auto r = clean(w, {w.home.path("x/lib"), w.home.path("x/lib/libc.so")}, std::vector<std::string>{
                                                                              w.home.path("x/lib/libc.so")});
  EXPECT_EQ(errors_of(r), (std::vector<std::pair<std::string, std::string>>{
                              {w.home.path("x/lib"), app::kOutsideText},
                              {w.home.path("x/lib/libc.so"), app::kOutsideText}}));
  EXPECT_EQ(snapshot(outside), before);

  // A link inside the home folder that stays inside is fine.
  std::string real = w.home.file("Real/cache/f", "x");
  w.home.symlink("Alias", w.home.path("Real"));
  auto ok = clean(w, {w.home.path("Alias/cache")});
  EXPECT_TRUE(ok.errors.empty());
  EXPECT_FALSE(support::exists(real));
}

// The folder checked is swapped for a link to the outside right before the
// removal, or a folder inside the tree is swapped while the tree goes.
TEST(CleanFiles, FolderSwappedForALinkIsNeverFollowed) {
  CleanWorld w;
  std::string outside = w.home.dir(w.home.root() + "/outside");
  w.home.file(w.home.root() + "/outside/keep", "precious");
  auto before = snapshot(outside);

  std::string top = w.home.file("Library/Caches/top/f", "x");
  std::string top_dir = w.home.path("Library/Caches/top");
  std::string deep_dir = w.home.path("Library/Caches/deep");
  w.home.file("Library/Caches/deep/sub/f", "x");
  w.home.file("Library/Caches/deep/z", "x");
  base::remove_hooks().before_remove = [&](const std::string& name) {
    if (name == "top") {
      ::rename(top_dir.c_str(), (top_dir + ".moved").c_str());
      ::symlink(outside.c_str(), top_dir.c_str());
    }
    if (name == "sub") {
      ::rename((deep_dir + "/sub").c_str(), (deep_dir + ".sub-moved").c_str());
      ::symlink(outside.c_str(), (deep_dir + "/sub").c_str());
    }
    return 0;
  };
  auto r = clean(w, {top_dir, deep_dir}, std::nullopt, true);
  EXPECT_EQ(snapshot(outside), before);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].path, top_dir);
  EXPECT_EQ(r.errors[0].error,
            "Couldn't remove this (it changed while it was being removed). Try again, or add it to your Keep List "
            "to skip it next time.");
  EXPECT_FALSE(support::exists(deep_dir));  // the swapped-in link went as a link
  (void)top;
}

TEST(CleanFiles, TrashMovesFileAndFolderWithTheirRecords) {
  CleanWorld w;
  std::string f = w.home.file_of_size("Documents/report.pdf", 4096);
  std::string d = w.home.dir("Documents/old project");
  w.home.file_of_size("Documents/old project/a", 8192);
  auto r = clean(w, {f, d}, std::vector<std::string>{f, d});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.trashed_bytes, 4096u + 8192u);
  EXPECT_EQ(r.reclaimed_bytes, 0u);
  EXPECT_FALSE(support::exists(f));
  EXPECT_FALSE(support::exists(d));
  EXPECT_TRUE(support::exists(w.trash_files() + "/report.pdf"));
  EXPECT_EQ(support::allocated_size(w.trash_files() + "/old project/a"), 8192u);
  std::string info = support::read_text(w.trash_info() + "/old project.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + w.home.home() + "/Documents/old%20project\nDeletionDate=", 0), 0u)
      << info;
  EXPECT_TRUE(support::exists(w.trash_info() + "/report.pdf.trashinfo"));
}

TEST(CleanFiles, TrashFailureTextStopsTheWalk) {
  CleanWorld w;
  std::string f = w.home.file("Documents/a", "x");
  std::string g = w.home.file("Documents/b", "x");
  platform::services().move_to_trash = [](const platform::TrashItem&) {
    return base::IoStatus(base::IoError{0, "disk full"});
  };
  auto r = clean(w, {f, g}, std::vector<std::string>{f});
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].error, "Couldn't move this to the Trash (disk full). Nothing was deleted.");
  EXPECT_TRUE(support::exists(f));
  EXPECT_TRUE(support::exists(g));
}

TEST(CleanFiles, InvalidatesEveryRequestedPath) {
  CleanWorld w;
  std::string p = w.home.dir("Projects");
  for (const char* k : {"Projects", "Projects/a", "Projects2", "Other"})
    w.app.prescan->insert(w.home.path(k), prescan::CachedDir{1, 1, 1, std::nullopt});
  auto r = clean(w, {p, w.home.path("Other") + "/"}, std::nullopt, false, {p});  // kept, still invalidated
  EXPECT_EQ(r.errors.size(), 1u);
  auto g = w.app.prescan->cache.lock();
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)->dirs.size(), 1u);
  EXPECT_TRUE((*g)->dirs.count(w.home.path("Projects2")));
  EXPECT_EQ(w.app.prescan->indexed_dirs.load(), 1u);
}

TEST(CleanFiles, BusyFlagIsHeldWhileCleaning) {
  CleanWorld w;
  std::string f = w.home.file("Library/Caches/f", "x");
  bool seen = false;
  base::remove_hooks().before_remove = [&](const std::string&) {
    seen = w.app.prescan->user_busy.load();
    return 0;
  };
  (void)clean(w, {f});
  EXPECT_TRUE(seen);
  EXPECT_FALSE(w.app.prescan->user_busy.load());
}

}  // namespace

namespace {

// The page's JSON may carry "\u0000": a path with a NUL byte in it reaches
// the system cut short at the NUL, naming another place than the text that
// passed the rules ("/home/u/.\0" reads as the home folder itself).
TEST(CleanFiles, PathWithANulByteNeverReachesTheSystem) {
  CleanWorld w;
  const std::string h = w.home.home();
  w.home.file("Documents/thesis.tex", "irreplaceable");
  w.home.file("Library/Caches/x/f", "x");
  // The home folder's own data folder changes with every clean; the rest
  // must not.
  auto picture = [&] { return std::pair(snapshot(h + "/Documents"), snapshot(h + "/Library")); };
  auto before = picture();
  const std::string nul(1, '\0');
  const std::vector<std::string> paths = {
      h + "/." + nul,
      h + "/Library/Caches/x/.." + nul,
      h + "/Library/Caches/x/.." + nul + "/../../Documents",
      h + "/.." + nul + "/home",
      "gitrefs://" + h + "/.." + nul,
  };
  for (const auto& trash : {false, true}) {
    auto r = clean(w, paths, trash ? std::optional(paths) : std::nullopt, true);
    ASSERT_EQ(r.errors.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(r.errors[i].path, paths[i]);
      EXPECT_EQ(r.errors[i].error, app::kOutsideText) << i;
    }
    EXPECT_EQ(r.reclaimed_bytes + r.trashed_bytes, 0u);
    EXPECT_EQ(picture(), before);
  }
}

// A git repository in `dir` with one commit and a refs/stash whose stash
// list is empty: one dead ref.
bool repo_with_empty_stash(const std::string& dir) {
  base::ToolRun made = base::run_tool(
      "sh", {"-c", "cd \"$1\" && git init -q -b main . && echo a > a && git add a && git -c user.name=T -c "
                   "user.email=t@example.invalid commit -qm one && git update-ref refs/stash HEAD",
             "sh", dir});
  EXPECT_TRUE(made.success()) << made.err;
  return made.success();
}

// git follows every link on the way to the repository and its .git: a
// "gitrefs://" path through a link in the home folder must not carry the
// clean to a repository outside it.
TEST(CleanFiles, GitRefsThroughALinkLeadingOutsideIsRefused) {
  CleanWorld w;
  const std::string outside = w.home.dir(w.home.root() + "/srv/repo");
  ASSERT_TRUE(repo_with_empty_stash(outside));
  auto refs = [&] { return base::run_tool("git", {"-C", outside, "for-each-ref"}).out; };
  const std::string before = refs();
  ASSERT_NE(before.find("refs/stash"), std::string::npos);

  w.home.symlink("Projects", w.home.root() + "/srv");
  w.home.symlink("repo-alias", outside);
  w.home.dir("proj");
  w.home.symlink("proj/.git", outside + "/.git");
  const std::vector<std::string> paths = {"gitrefs://" + w.home.path("Projects/repo"),
                                          "gitrefs://" + w.home.path("repo-alias"), "gitrefs://" + w.home.path("proj")};
  auto r = clean(w, paths);
  EXPECT_EQ(errors_of(r), (std::vector<std::pair<std::string, std::string>>{{paths[0], app::kOutsideText},
                                                                            {paths[1], app::kOutsideText},
                                                                            {paths[2], app::kOutsideText}}));
  EXPECT_EQ(refs(), before);
}

// A drive, share or bind mount inside a folder is not part of it: removing
// the folder (a clean, or emptying the Trash it was moved to) leaves what is
// mounted there whole, and the folder is reported, not counted. A requested
// folder that is itself a mount point says so.
TEST(CleanFiles, RemovalNeverCrossesIntoAMount) {
  CleanWorld w;
  const std::string cache = w.home.dir("Library/Caches/c");
  w.home.file("Library/Caches/c/a", "x");
  const std::string inner = w.home.dir("Library/Caches/c/sub/mnt");
  const std::string top = w.home.dir("Library/Caches/m");
  const std::string trashed = w.home.dir(w.trash_files() + "/old");
  const std::string trash_mnt = w.home.dir(w.trash_files() + "/old/mnt");
  const std::string out = clean_support::run_with_own_mounts([&] {
    for (const auto& d : {inner, top, trash_mnt}) {
      if (!clean_support::mount_tmpfs(d)) return std::string("no mounts");
      support::write_file(d + "/share-data", "precious");
    }
    std::string got;
    auto r = app::clean_files(w.app, {cache, top}, std::nullopt, true, {});
    if (!r.ok()) return r.error();
    for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
    got += "reclaimed " + std::to_string(r->reclaimed_bytes) + "\n";
    auto t = app::empty_trash(w.app);
    got += t.ok() ? "freed " + std::to_string(*t) + "\n" : t.error() + "\n";
    for (const auto& d : {inner, top, trash_mnt}) got += support::read_text(d + "/share-data") + "\n";
    return got;
  });
  if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
  const std::string text =
      "Couldn't remove this (a drive or share is mounted inside it). Try again, or add it to your Keep List to skip "
      "it next time.";
  // Emptying the Trash names the mount, not an owner to change: a chown
  // of the tree would reach the mounted drive's files.
  EXPECT_EQ(out, cache + "|" + text + "\n" + top + "|" + app::kMountPointText + "\nreclaimed 0\n" +
                     app::kTrashHoldsMountText + "\nprecious\nprecious\nprecious\n");
}

// A kept folder is left alone, its git repository too: cleaning its dead
// refs would also prune what they held.
TEST(CleanFiles, GitRefsOfAKeptRepositoryAreKept) {
  CleanWorld w;
  const std::string repo = w.home.dir("Projects/app");
  ASSERT_TRUE(repo_with_empty_stash(repo));
  auto refs = [&] { return base::run_tool("git", {"-C", repo, "for-each-ref"}).out; };
  const std::string before = refs();
  const std::string p = "gitrefs://" + repo;
  for (const std::string& kept : {repo, w.home.path("Projects/"), repo + "\\"}) {
    auto r = clean(w, {p}, std::nullopt, false, {kept});
    EXPECT_EQ(errors_of(r), (std::vector<std::pair<std::string, std::string>>{{p, app::kKeptText}})) << kept;
    EXPECT_EQ(refs(), before);
  }
  // Keeping something else inside it does not keep the repository's refs.
  auto r = clean(w, {p}, std::nullopt, false, {repo + "/a"});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(refs().find("refs/stash"), std::string::npos);
}

// A name that is not valid UTF-8 reaches the page with U+FFFD in place of
// its bad bytes, and comes back naming nothing. The page counts a path
// without an error as removed: the file would stay while the user is told
// it went.
TEST(CleanFiles, PathTheNameOfWhichWasNotTextIsReportedNotPassedOver) {
  CleanWorld w;
  const std::string file = w.home.file(std::string("Downloads/") + support::kNonUtf8Name, "x");
  const std::string inner = w.home.file(std::string("Downloads/") + support::kNonUtf8Name + ".d/big.iso", "x");
  const std::vector<std::string> paths = {base::lossy_utf8(file), base::lossy_utf8(inner)};
  ASSERT_NE(paths[0], file);
  auto r = clean(w, paths, std::nullopt, false);
  // Trying again cannot find it; the answer says what can.
  const std::string text =
      "Skipped: its name, or the name of a folder it is in, is not valid text, so Tolva cannot find it to remove it. "
      "Rename it, then scan again.";
  EXPECT_EQ(errors_of(r),
            (std::vector<std::pair<std::string, std::string>>{{paths[0], text}, {paths[1], text}}));
  EXPECT_TRUE(r.untouched_paths.empty());  // not a failed removal: the walk goes on
  EXPECT_TRUE(support::exists(file));
  EXPECT_TRUE(support::exists(inner));
}

}  // namespace

namespace {

// A chain of folders far deeper than the descriptors a process may hold at
// the usual limit (a deep node_modules chain) is searched whole, removed or
// moved to the Trash, and removed again when the Trash is emptied. (The home
// on a tmpfs of its own: removing ten thousand folders from a disk that
// discards every freed block takes long.)
TEST(CleanFiles, AChainDeeperThanTheDescriptorLimitIsRemoved) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string deleted = w.home.path("Library/Caches/deep");
  const std::string trashed = w.home.path("Projects/deep");
  const std::string guarded = w.home.path("Projects/guarded");
  const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
    if (!clean_support::mount_tmpfs(w.home.home(), "64m")) return "no mounts";
    for (const auto& [top, leaf] : {std::pair(deleted, "index.js"), std::pair(trashed, "index.js"),
                                    std::pair(guarded, "claude-code-sessions/s.json")})
      if (!w.home.dir(top).empty() && !clean_support::make_chain(top, 10000, leaf)) return "no chain";
    clean_support::DescriptorLimit limit(1024);
    if (!limit.ok) return "no limit";
    auto r = app::clean_files(w.app, {deleted, trashed, guarded}, std::vector<std::string>{trashed, guarded}, true,
                               {});
    if (!r.ok()) return r.error();
    std::string got;
    for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
    for (const auto& p : {deleted, trashed}) got += support::exists(p) ? p + " stays\n" : "";
    if (!support::exists(guarded + "/d/d/d")) got += guarded + " went\n";
    if (!support::exists(w.trash_files() + "/deep")) got += "nothing in the Trash\n";
    auto emptied = app::empty_trash(w.app);
    if (!emptied.ok()) got += emptied.error() + "\n";
    if (!clean_support::snapshot(w.trash_files()).empty()) got += "the Trash is not empty\n";
    return got;
  });
  if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
  EXPECT_EQ(out, guarded + "|" + app::kProtectedText + "\n");
}

// A folder and a path inside it in one request, in either order, each
// deleted or moved to the Trash: every byte is counted once (after the
// folder, the inner path is gone and passed over; after the inner path, the
// folder's size no longer holds it).
TEST(CleanFiles, AFolderAndAPathInsideItCountEachByteOnce) {
  for (bool folder_first : {true, false}) {
    for (int trash : {0, 1, 2, 3}) {  // bit 0: the folder to the Trash, bit 1: the inner file
      SCOPED_TRACE((folder_first ? "folder first, trash " : "inner first, trash ") + std::to_string(trash));
      CleanWorld w;
      const std::string folder = w.home.dir("Documents/f");
      const std::string inner = w.home.file_of_size("Documents/f/a", 8192);
      w.home.file_of_size("Documents/f/sub/b", 4096);
      const auto paths = folder_first ? std::vector<std::string>{folder, inner} : std::vector<std::string>{inner, folder};
      std::vector<std::string> trashed;
      if (trash & 1) trashed.push_back(folder);
      if (trash & 2) trashed.push_back(inner);
      auto r = clean(w, paths, trashed, false);
      EXPECT_TRUE(r.errors.empty());
      EXPECT_EQ(r.reclaimed_bytes + r.trashed_bytes, 8192u + 4096u);
      EXPECT_FALSE(support::exists(folder));
    }
  }
}

}  // namespace
