// Cleaning a repository's dead refs runs git several times after the
// checks. A link swapped in on the way meanwhile (for the repository folder
// or its .git) must not send any of those runs into a repository outside the
// home folder: there they would delete its backup refs and prune what they
// held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clean.h"
#include "base/tool_runner.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;

void sh(const std::string& script) {
  base::ToolRun r = base::run_tool("/bin/sh", {"-c", script});
  ASSERT_TRUE(r.success()) << script << "\n" << r.err;
}

TEST(GitRefsSwap, ALinkSwappedInAfterTheChecksNeverReachesAnotherRepository) {
  struct Case {
    const char* name;
    const char* when;  // the git run at whose start the swap happens
    const char* swap;  // $R the repository, $O the outside one
  } cases[] = {
      {"repository, first run", "for-each-ref", "mv \"$R\" \"$R.real\" && ln -s \"$O\" \"$R\""},
      {"repository, before the ref deletion", "update-ref", "mv \"$R\" \"$R.real\" && ln -s \"$O\" \"$R\""},
      {"repository, before gc", " gc ", "mv \"$R\" \"$R.real\" && ln -s \"$O\" \"$R\""},
      {".git, first run", "for-each-ref", "mv \"$R/.git\" \"$R/.git.real\" && ln -s \"$O/.git\" \"$R/.git\""},
      {".git, before gc", " gc ", "mv \"$R/.git\" \"$R/.git.real\" && ln -s \"$O/.git\" \"$R/.git\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CleanWorld w;
    support::ScopedEnv nosystem("GIT_CONFIG_NOSYSTEM", "1");
    support::ScopedEnv an("GIT_AUTHOR_NAME", "T"), ae("GIT_AUTHOR_EMAIL", "t@example.invalid");
    support::ScopedEnv cn("GIT_COMMITTER_NAME", "T"), ce("GIT_COMMITTER_EMAIL", "t@example.invalid");
    const std::string repo = w.home.dir("Projects/r");
    const std::string outside = w.home.root() + "/outside/o";
    sh("cd '" + repo + "' && git init -q . && git commit -q --allow-empty -m a"
       " && git update-ref refs/original/refs/heads/main HEAD");
    // Outside: a commit that only a backup ref and the reflog hold.
    sh("mkdir -p '" + outside + "' && cd '" + outside + "' && git init -q . && git commit -q --allow-empty -m base"
       " && git commit -q --allow-empty -m precious && git update-ref refs/original/refs/heads/x HEAD"
       " && git reset -q --hard HEAD~1");
    const auto before = clean_support::snapshot(outside);

    support::FakeTools tools;
    tools.add("mount");
    tools.add_script("git", std::string("case \" $* \" in *'") + c.when +
                                "'*) if [ ! -e \"$TOOL_DIR/swapped\" ]; then : > \"$TOOL_DIR/swapped\"; R='" + repo +
                                "' O='" + outside + "'; " + c.swap + "; fi;; esac; exec /usr/bin/git \"$@\"");
    auto r = app::clean_files(w.app, {"gitrefs://" + repo}, std::nullopt, true, {});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(support::exists(tools.bin_dir() + "/swapped")) << "the swap never happened";
    EXPECT_TRUE(clean_support::snapshot(outside) == before) << "the outside repository changed";
  }
}

}  // namespace
