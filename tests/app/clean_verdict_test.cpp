// The safety rules' verdict on one path, apart from acting on it: which
// rule decides when several could, and that deciding changes nothing on
// disk and runs no tool, whatever the verdict.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/clean.h"
#include "base/paths.h"
#include "base/text.h"
#include "scan/removal.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using app::CleanAction;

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
    const app::CleanVerdict v = app::clean_verdict(c.path, removal::RemovalRules::current(c.keep), c.to_trash);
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
