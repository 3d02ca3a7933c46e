#include "finders/git_refs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <tuple>
#include <utility>
#include <vector>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

std::string sh(const std::string& script) {
  base::ToolRun r = base::run_tool("sh", {"-c", script});
  EXPECT_TRUE(r.success()) << script << "\n" << r.err;
  return r.out;
}

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

class GitRefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gitrefs-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("HOME", root_.c_str(), 1);
    setenv("GIT_AUTHOR_NAME", "T", 1);
    setenv("GIT_AUTHOR_EMAIL", "t@example.invalid", 1);
    setenv("GIT_COMMITTER_NAME", "T", 1);
    setenv("GIT_COMMITTER_EMAIL", "t@example.invalid", 1);
  }
  void TearDown() override { sh("rm -rf '" + root_ + "'"); }

  // A repository with one commit on branch main.
  std::string repo(const std::string& name) {
    std::string dir = root_ + "/" + name;
    sh("mkdir -p '" + dir + "' && cd '" + dir +
       "' && git init -q -b main . && echo a > a.txt && git add a.txt && git commit -qm one");
    return dir;
  }

  std::string root_;
};

TEST_F(GitRefsTest, FindsBackupRefsAndAnEmptyStashRef) {
  std::string dir = repo("alpha");
  sh("cd '" + dir + "' && git update-ref refs/original/refs/heads/main HEAD && git update-ref refs/stash HEAD");
  auto dead = git_refs::find_dead_refs(dir);
  ASSERT_TRUE(dead);
  EXPECT_EQ(dead->refs, (std::vector<std::string>{"refs/original/refs/heads/main", "refs/stash"}));
  EXPECT_GT(dead->git_dir_size, 0u);

  auto control = std::make_shared<scan::ScanControl>();
  scan::ScanState state(control, "scan-progress");
  scan::CategoryData data = git_refs::scan_git_dead_refs({dir}, state);
  ASSERT_EQ(data.items.size(), 1u);
  const auto& item = data.items[0];
  EXPECT_EQ(item.category_name, "alpha \xE2\x80\x94 2 dead refs");
  EXPECT_EQ(item.path, "gitrefs://" + dir);
  EXPECT_EQ(item.size, dead->git_dir_size);
  EXPECT_EQ(data.size, item.size);
  ASSERT_EQ(item.sub_items.size(), 2u);
  EXPECT_EQ(item.sub_items[1].name, "refs/stash");
  EXPECT_EQ(item.sub_items[1].path, item.path);
  EXPECT_EQ(item.sub_items[1].size, 0u);
  EXPECT_EQ(item.reclaim, scan::Reclaim::Costly);
  ASSERT_TRUE(item.explanation);
  EXPECT_EQ(item.explanation->rfind("Leftover backup refs from a past history rewrite", 0), 0u);
}

TEST_F(GitRefsTest, WhatIsAndIsNotADeadRef) {
  std::string only_stash = repo("only-stash");
  sh("cd '" + only_stash + "' && git update-ref refs/stash HEAD");
  std::string live_stash = repo("live-stash");
  sh("cd '" + live_stash + "' && echo b >> a.txt && git stash -q");
  std::string packed_hint = repo("packed-hint");
  sh("cd '" + packed_hint + "' && echo '# mentions refs/original only here' >> .git/packed-refs");
  std::string worktree = root_ + "/worktree";
  sh("mkdir -p '" + worktree + "' && echo 'gitdir: /nowhere' > '" + worktree + "/.git'");
  std::string plain = repo("plain");

  auto control = std::make_shared<scan::ScanControl>();
  scan::ScanState state(control, "scan-progress");
  auto data = git_refs::scan_git_dead_refs({plain, only_stash, live_stash, packed_hint, worktree}, state);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].category_name, "only-stash \xE2\x80\x94 1 dead ref");

  auto refused = git_refs::clean(worktree);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Not a git repository: " + worktree);
}

TEST_F(GitRefsTest, PlantedPipeForPackedRefsIsPassedOver) {
  std::string dir = repo("piped");
  EXPECT_TRUE(support::returns_despite_pipe(dir + "/.git/packed-refs", [&] {
    EXPECT_FALSE(git_refs::find_dead_refs(dir));
  }));
}

TEST_F(GitRefsTest, AGitStuckOnTheRepositoryIsStoppedByItsLimit) {
  // The repository's configuration includes a pipe: git waits on it for
  // ever. Its limit passes on the test clock, moved while git waits.
  std::string dir = repo("stuck");
  sh("cd '" + dir + "' && git update-ref refs/stash HEAD && printf '[include]\\n\\tpath = pipe\\n' >> .git/config");
  auto fake = base::install_fake_clock();
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      fake->advance(std::chrono::minutes(1));
    }
  });
  EXPECT_TRUE(support::returns_despite_pipe(
      dir + "/.git/pipe", [&] { EXPECT_FALSE(git_refs::find_dead_refs(dir)); }, std::chrono::seconds(5)));
  done = true;
  mover.join();
  base::reset_clock();
}

TEST_F(GitRefsTest, CancelKeepsWhatWasFound) {
  std::string a = repo("a");
  sh("cd '" + a + "' && git update-ref refs/stash HEAD");
  auto control = std::make_shared<scan::ScanControl>();
  control->cancel_requested = true;
  scan::ScanState state(control, "scan-progress");
  EXPECT_TRUE(git_refs::scan_git_dead_refs({a}, state).items.empty());
}

TEST_F(GitRefsTest, CleanRemovesDeadRefsAndKeepsBranches) {
  std::string dir = repo("beta");
  sh("cd '" + dir + "' && git checkout -q -b feature && echo c > c.txt && git add c.txt && git commit -qm two"
     " && git checkout -q main && git update-ref refs/original/refs/heads/feature feature"
     " && git update-ref refs/stash HEAD && git pack-refs --all");
  std::string branches_before = sh("cd '" + dir + "' && git for-each-ref --format='%(refname) %(objectname)' refs/heads");

  auto freed = git_refs::clean(dir);
  ASSERT_TRUE(freed.ok()) << freed.error();
  EXPECT_TRUE(git_refs::collect_dead_refs(dir).empty());
  EXPECT_FALSE(git_refs::find_dead_refs(dir));
  EXPECT_EQ(sh("cd '" + dir + "' && git for-each-ref --format='%(refname) %(objectname)' refs/heads"), branches_before);

  // Nothing left to do: 0, and no gc is run.
  auto again = git_refs::clean(dir);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 0u);
}

// Only what the dead refs alone held goes. Every other ref, every reflog
// (HEAD's, each branch's, the stash list, a linked worktree's HEAD) and
// every object any of them holds is still there after the clean, and a
// stash the user still has is never turned into a dead ref by it.
TEST_F(GitRefsTest, CleanTakesOnlyWhatTheDeadRefsAloneHeld) {
  struct Case {
    const char* name;
    // Run in a repository with one commit on main. `keep REV...` and
    // `gone REV...` name commits that must stay and must go; $W is a free
    // folder beside the repository.
    std::string setup;
    std::vector<std::string> dead;  // offered before the clean
  };
  const std::string made_at_40_days_ago = "GIT_COMMITTER_DATE=\"$(($(date +%s) - 40 * 86400)) +0000\"";
  const std::string lost_commit = "$(git commit-tree -p HEAD -m lost 'HEAD^{tree}')";
  const std::vector<Case> cases = {
      {"a history rewrite, three stashes and a reset",
       "for i in 2 3 4 5; do echo $i > a.txt && git commit -qam c$i; done"
       " && FILTER_BRANCH_SQUELCH_WARNING=1 git filter-branch -f --msg-filter 'sed s/c/C/' main >/dev/null 2>&1"
       " && keep refs/original/refs/heads/main refs/original/refs/heads/main~3 main main~3 main~4"
       " && keep HEAD HEAD~1 && git reset -q --hard HEAD~2"
       " && for s in x y z; do echo $s >> a.txt && git stash -q; done && keep stash@{0} stash@{1} stash@{2}",
       {"refs/original/refs/heads/main"}},
      // gc's own reflog expiry would drop these entries as a month old.
      {"a reset forty days ago",
       "export " + made_at_40_days_ago +
           " && for i in 2 3; do echo $i > a.txt && git commit -qam c$i; done && keep HEAD HEAD~1"
           " && git reset -q --hard HEAD~2 && git update-ref refs/original/refs/heads/main HEAD",
       {"refs/original/refs/heads/main"}},
      {"a detached HEAD with its reflog",
       "git checkout -q --detach && echo d > d.txt && git add d.txt && git commit -qm d && keep HEAD"
       " && git checkout -q main && git update-ref refs/original/refs/heads/main HEAD",
       {"refs/original/refs/heads/main"}},
      {"only a stash", "echo s >> a.txt && git stash -q && keep stash@{0}", {}},
      {"only a dead stash ref", "c=" + lost_commit + " && git update-ref refs/stash $c && gone $c", {"refs/stash"}},
      {"packed refs",
       "git update-ref refs/original/refs/heads/main HEAD && echo s >> a.txt && git stash -q && keep stash@{0}"
       " && c=" + lost_commit + " && git update-ref refs/original/refs/heads/gone $c && gone $c"
       " && git pack-refs --all",
       {"refs/original/refs/heads/gone", "refs/original/refs/heads/main"}},
      {"a backup ref with a reflog of its own",
       "a=" + lost_commit + " && b=$(git commit-tree -p $a -m b 'HEAD^{tree}')"
       " && git update-ref --create-reflog refs/original/refs/heads/x $a"
       " && git update-ref refs/original/refs/heads/x $b && gone $a $b",
       {"refs/original/refs/heads/x"}},
      {"a linked worktree's own HEAD reflog",
       "git worktree add -q --detach \"$W\" && (cd \"$W\" && echo w > w.txt && git add w.txt && git commit -qm w"
       " && keep HEAD && git checkout -q --detach HEAD~1) && git update-ref refs/original/refs/heads/main HEAD",
       {"refs/original/refs/heads/main"}},
      // gc would prune the worktree as gone for months, and with it the
      // commit only its HEAD holds.
      {"a linked worktree whose folder is long gone",
       "git worktree add -q --detach \"$W\" && (cd \"$W\" && echo w > w.txt && git add w.txt && git commit -qm w"
       " && keep HEAD) && rm -rf \"$W\" && find .git/worktrees -exec touch -d '4 months ago' {} +"
       " && git update-ref refs/original/refs/heads/main HEAD",
       {"refs/original/refs/heads/main"}},
      // Deleting such a ref the ordinary way deletes the branch it names.
      {"a backup ref that names a branch",
       "git branch side && git symbolic-ref refs/original/refs/heads/side refs/heads/side && keep side",
       {"refs/original/refs/heads/side"}},
      {"a stash ref that names a branch without a reflog",
       "git -c core.logAllRefUpdates=false branch side && git symbolic-ref refs/stash refs/heads/side && keep side",
       {"refs/stash"}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    const std::string dir = repo("r" + std::to_string(n));
    const std::string keep_list = dir + ".keep", gone_list = dir + ".gone";
    sh("cd '" + dir + "' && K='" + keep_list + "' G='" + gone_list + "' W='" + dir +
       ".wt' && : > \"$K\" && : > \"$G\" && keep() { git rev-parse \"$@\" >> \"$K\"; }"
       " && gone() { git rev-parse \"$@\" >> \"$G\"; } && " + c.setup);
    auto is_dead = [&](const std::string& name) {
      for (const auto& ref : c.dead)
        if (name == ref || name.rfind(ref + "/", 0) == 0) return true;
      return false;
    };
    // Refs, reflogs and worktrees other than the dead refs' own.
    auto others = [&] {
      std::string refs;
      const std::string listed = sh("cd '" + dir + "' && git for-each-ref --format='%(refname) %(objectname)'" +
                                    " && git rev-parse HEAD && git stash list");
      for (const auto& line : base::split_lines(listed))
        if (!is_dead(line.substr(0, line.find(' ')))) refs += line + "\n";
      auto logs = clean_support::snapshot(dir + "/.git/logs");
      std::erase_if(logs, [&](const auto& e) { return is_dead(e.first) || e.first.rfind("refs/original", 0) == 0; });
      return std::tuple{refs, logs, clean_support::snapshot(dir + "/.git/worktrees")};
    };
    const auto before = others();
    // Every object named there, and all they hold.
    std::string roots;
    {
      const auto& [refs, logs, worktrees] = before;
      std::string text = refs;
      for (const auto* tree : {&logs, &worktrees})
        for (const auto& [path, content] : *tree) text += content + "\n";
      const std::regex id("[0-9a-f]{40}");
      for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
        if (it->str() != std::string(40, '0')) roots += it->str() + "\n";
    }
    support::write_file(dir + ".roots", roots);

    auto dead = git_refs::find_dead_refs(dir);
    EXPECT_EQ(dead ? dead->refs : std::vector<std::string>{}, c.dead);
    auto freed = git_refs::clean(dir);
    EXPECT_TRUE(freed.ok()) << freed.error();

    EXPECT_FALSE(git_refs::find_dead_refs(dir)) << "the clean left or made a dead ref";
    EXPECT_EQ(others(), before) << "a ref, reflog or worktree other than the dead refs' changed";
    base::ToolRun held = base::run_tool(
        "sh", {"-c", "cd '" + dir + "' && git rev-list --objects --indexed-objects --stdin < '" + dir + ".roots'"});
    EXPECT_TRUE(held.success()) << "an object still held is gone: " << held.err;
    for (const auto& [list, wanted] : {std::pair{keep_list, true}, std::pair{gone_list, false}})
      for (const auto& commit : base::split_lines(support::read_text(list))) {
        if (commit.empty()) continue;
        base::ToolRun there = base::run_tool("git", {"-C", dir, "cat-file", "-e", commit});
        EXPECT_EQ(there.success(), wanted) << commit << (wanted ? " was pruned" : " was kept");
      }
  }
}

TEST_F(GitRefsTest, RepositoryConfigurationStartsNoProgram) {
  std::string dir = repo("hostile");
  std::string marker = root_ + "/marker";
  std::string hook = dir + "/.git/hooks/reference-transaction";
  std::string prog = root_ + "/prog.sh";
  sh("printf '#!/bin/sh\\ntouch \"" + marker + "\"\\nexit 0\\n' > '" + prog + "' && chmod +x '" + prog +
     "' && cp '" + prog + "' '" + hook + "' && cd '" + dir + "' && git config core.fsmonitor '" + prog +
     "' && git config gpg.program '" + prog + "' && git config log.showSignature true && git config core.pager '" +
     prog + "'");
  // Make the refs through git with hooks off, so the marker is not made here.
  sh("cd '" + dir + "' && git -c core.hooksPath=/dev/null update-ref refs/stash HEAD");
  ASSERT_FALSE(exists(marker));

  auto control = std::make_shared<scan::ScanControl>();
  scan::ScanState state(control, "scan-progress");
  EXPECT_EQ(git_refs::scan_git_dead_refs({dir}, state).items.size(), 1u);
  auto freed = git_refs::clean(dir);
  ASSERT_TRUE(freed.ok()) << freed.error();
  EXPECT_FALSE(exists(marker)) << "a program named by the repository's configuration ran";
}

// A partial clone whose refs/stash names a commit it lacks: reading the
// stash would fetch the commit from the promisor remote, and the remote's
// transport is whatever the repository's configuration names. git must
// reach no remote from here, whatever that configuration allows.
TEST_F(GitRefsTest, NoRemoteIsReachedWhateverTheRepositoryConfigures) {
  const std::string marker = root_ + "/MARKER";
  const std::string touch = "touch '" + marker + "'; false";
  const std::string proxy = root_ + "/proxy.sh";
  sh("printf '#!/bin/sh\\ntouch \"" + marker + "\"\\nexit 1\\n' > '" + proxy + "' && chmod +x '" + proxy + "'");
  struct Variant {
    const char* name;
    std::vector<std::pair<std::string, std::string>> config;
  };
  const std::vector<Variant> variants = {
      {"ssh-command", {{"remote.origin.url", "ssh://example.invalid/x"}, {"core.sshCommand", touch}}},
      {"upload-pack", {{"remote.origin.url", root_ + "/nowhere"}, {"remote.origin.uploadpack", touch}}},
      {"ext-url", {{"remote.origin.url", "ext::sh -c touch% " + marker}, {"protocol.ext.allow", "always"}}},
      {"git-proxy", {{"remote.origin.url", "git://example.invalid/x"}, {"core.gitProxy", proxy}}},
      {"ext-insteadof",
       {{"remote.origin.url", "https://example.invalid/x"},
        {"url.ext::sh -c touch% " + marker + "% #.insteadOf", "https://"},
        {"protocol.allow", "always"}}},
      {"ext-vcs",
       {{"remote.origin.url", "sh -c touch% " + marker}, {"remote.origin.vcs", "ext"},
        {"protocol.ext.allow", "always"}}},
      {"file-url",
       {{"remote.origin.url", "file://" + root_ + "/nowhere"}, {"remote.origin.uploadpack", touch},
        {"protocol.file.allow", "always"}}},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    std::string dir = repo(std::string("partial-") + v.name);
    std::string cfg = "cd '" + dir + "' && git config core.repositoryformatversion 1"
                      " && git config extensions.partialClone origin && git config remote.origin.promisor true";
    for (const auto& [key, value] : v.config) cfg += " && git config '" + key + "' '" + value + "'";
    sh(cfg);
    // A stash ref naming a commit the repository does not hold.
    support::write_file(dir + "/.git/refs/stash", "1234567890123456789012345678901234567890\n");
    ASSERT_FALSE(exists(marker));

    auto control = std::make_shared<scan::ScanControl>();
    scan::ScanState state(control, "scan-progress");
    (void)git_refs::scan_git_dead_refs({dir}, state);
    EXPECT_FALSE(exists(marker)) << "a scan reached the remote";
    (void)git_refs::clean(dir);
    EXPECT_FALSE(exists(marker)) << "a clean reached the remote";
    ::unlink(marker.c_str());
  }
}

// A repository whose git folder shares places with another repository
// (links, a shared common folder, a bind mount): expiring its reflogs,
// deleting its refs and pruning would act on the other one. It is neither
// offered nor cleaned, and the other repository stays exactly as it was.
TEST_F(GitRefsTest, AGitFolderReachingIntoAnotherRepositoryIsLeftAlone) {
  struct Variant {
    const char* name;
    std::string setup;  // run in the repository; $O is the other repository's .git
  };
  const std::vector<Variant> variants = {
      {"objects-link", "cp -rn .git/objects/. \"$O/objects/\" && rm -rf .git/objects && ln -s \"$O/objects\" .git/objects"},
      {"commondir", "echo \"$O\" > .git/commondir"},
      {"gitdir", "echo \"$PWD/elsewhere/.git\" > .git/gitdir"},
      {"refs-link", "rm -rf .git/refs && ln -s \"$O/refs\" .git/refs"},
      {"packed-refs-link", "git pack-refs --all && rm .git/packed-refs && ln -s \"$O/packed-refs\" .git/packed-refs"},
      {"worktrees-link", "ln -s \"$O/worktrees\" .git/worktrees"},
      {"logs-link", "rm -rf .git/logs && ln -s \"$O/logs\" .git/logs"},
      {"refs-original-link", "rm -rf .git/refs/original && ln -s \"$O/refs/heads\" .git/refs/original"},
      {"pack-folder-link",
       "git repack -qad && cp -rn .git/objects/pack/. \"$O/objects/pack/\" && rm -rf .git/objects/pack"
       " && ln -s \"$O/objects/pack\" .git/objects/pack"},
      {"loose-folder-link", "x=$(ls \"$O/objects\" | grep '^..$' | head -1) && rm -rf .git/objects/$x"
                            " && ln -s \"$O/objects/$x\" .git/objects/$x"},
      {"info-link", "rm -rf .git/objects/info && ln -s \"$O/objects/info\" .git/objects/info"},
      {"dangling-link", "ln -s \"$O/nothing-yet\" .git/refs/original/later"},
      {"git-folder-link", "rm -rf .git && ln -s \"$O\" .git"},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    // The other repository: a branch, a stash, backup refs, reflogs, packed
    // refs, a loose object and a worktree whose folder is gone.
    std::string other = repo(std::string("other-") + v.name);
    sh("cd '" + other + "' && git checkout -q -b side && echo s > s.txt && git add s.txt && git commit -qm side"
       " && git checkout -q main && git update-ref refs/original/refs/heads/main HEAD && echo b >> a.txt"
       " && git stash -q && git pack-refs --all && git update-ref refs/original/refs/heads/side side"
       " && echo loose | git hash-object -w --stdin >/dev/null && git worktree add -q ../wt-" + v.name +
       " side 2>/dev/null; rm -rf ../wt-" + v.name + " && git commit-graph write --reachable");
    std::string dir = repo(std::string("mine-") + v.name);
    sh("cd '" + dir + "' && git update-ref refs/original/refs/heads/main HEAD && git update-ref refs/stash HEAD");
    sh("cd '" + dir + "' && O='" + other + "/.git' && " + v.setup);
    const auto before = clean_support::snapshot(other);

    EXPECT_FALSE(git_refs::find_dead_refs(dir)) << "offered";
    auto control = std::make_shared<scan::ScanControl>();
    scan::ScanState state(control, "scan-progress");
    EXPECT_TRUE(git_refs::scan_git_dead_refs({dir}, state).items.empty());
    auto cleaned = git_refs::clean(dir);
    ASSERT_FALSE(cleaned.ok()) << "cleaned";
    EXPECT_EQ(cleaned.error(), git_refs::kSharedGitDirText);
    EXPECT_EQ(clean_support::snapshot(other), before) << "the other repository changed";
  }
}

// The same through a bind mount, which no link test sees. Needs the right
// to mount.
TEST_F(GitRefsTest, AnotherRepositoryMountedInsideTheGitFolderIsLeftAlone) {
  std::string other = repo("other");
  sh("cd '" + other + "' && git update-ref refs/original/refs/heads/main HEAD && git update-ref refs/stash HEAD");
  std::string dir = repo("mine");
  sh("cd '" + dir + "' && git update-ref refs/original/refs/heads/main HEAD && git update-ref refs/stash HEAD");
  const std::string target = dir + "/.git/refs";
  base::ToolRun m = base::run_tool("mount", {"--bind", other + "/.git/refs", target});
  if (!m.success()) GTEST_SKIP() << "cannot bind-mount here: " << m.err;
  struct Unmount {
    std::string at;
    ~Unmount() { (void)base::run_tool("umount", {at}); }
  } unmount{target};
  const auto before = clean_support::snapshot(other);
  EXPECT_FALSE(git_refs::find_dead_refs(dir));
  EXPECT_FALSE(git_refs::clean(dir).ok());
  EXPECT_EQ(clean_support::snapshot(other), before);
}

TEST_F(GitRefsTest, RefThatCouldNotBeDeletedIsReported) {
  std::string dir = repo("stubborn");
  sh("cd '" + dir + "' && git update-ref refs/stash HEAD");
  // A git whose update-ref fails, everything else passed to the real one.
  std::string bin = root_ + "/bin";
  std::string real_git = *base::find_on_path("git");
  sh("mkdir -p '" + bin + "' && printf '#!/bin/sh\\nfor a in \"$@\"; do [ \"$a\" = update-ref ] && exit 1; done\\n"
     "exec " + real_git + " \"$@\"\\n' > '" + bin + "/git' && chmod +x '" + bin + "/git'");
  std::string old_path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  auto freed = git_refs::clean(dir);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(freed.ok());
  EXPECT_EQ(freed.error(), "git update-ref failed in " + dir);
  EXPECT_EQ(git_refs::collect_dead_refs(dir), (std::vector<std::string>{"refs/stash"}));
}

// git must work on the repository it was given, never on one that its
// environment names (GIT_DIR and friends inherited from the user's shell) or
// one it finds further up when the given folder's .git is not a repository:
// there, expiring every reflog and pruning would destroy what the user can
// still recover.
TEST_F(GitRefsTest, GitWorksOnTheGivenRepositoryOnly) {
  std::string other = repo("other");
  sh("cd '" + other + "' && git update-ref refs/original/refs/heads/main HEAD && git update-ref refs/stash HEAD");
  auto other_refs = [&] {
    return sh("cd '" + other + "' && git for-each-ref --format='%(refname)' && git reflog show --all | wc -l");
  };
  const std::string other_before = other_refs();

  std::string meant = repo("meant");
  sh("cd '" + meant + "' && git update-ref refs/stash HEAD");
  {
    struct Env {
      std::string name;
      std::optional<std::string> old;
    };
    std::vector<Env> saved;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"GIT_DIR", other + "/.git"},
             {"GIT_WORK_TREE", other},
             {"GIT_OBJECT_DIRECTORY", other + "/.git/objects"},
             {"GIT_INDEX_FILE", other + "/.git/index"}}) {
      const char* old = std::getenv(name.c_str());
      saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      setenv(name.c_str(), value.c_str(), 1);
    }
    auto dead = git_refs::find_dead_refs(meant);
    ASSERT_TRUE(dead);
    EXPECT_EQ(dead->refs, (std::vector<std::string>{"refs/stash"}));
    auto freed = git_refs::clean(meant);
    EXPECT_TRUE(freed.ok()) << freed.error();
    for (const auto& e : saved) {
      if (e.old) setenv(e.name.c_str(), e.old->c_str(), 1);
      else unsetenv(e.name.c_str());
    }
  }
  EXPECT_TRUE(git_refs::collect_dead_refs(meant).empty());
  EXPECT_EQ(other_refs(), other_before);

  // A folder inside the other repository whose .git is not a repository
  // (here an empty one with a refs/original folder) is no repository.
  std::string inner = other + "/inner";
  sh("mkdir -p '" + inner + "/.git/refs/original'");
  EXPECT_FALSE(git_refs::find_dead_refs(inner));
  EXPECT_TRUE(git_refs::collect_dead_refs(inner).empty());
  auto freed = git_refs::clean(inner);
  EXPECT_TRUE(freed.ok() && *freed == 0u);
  EXPECT_EQ(other_refs(), other_before);
}

}  // namespace
