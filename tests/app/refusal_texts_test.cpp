// A removal or a move the system refuses gets a text chosen from what
// refused it, read from the item's marks and owners: a mark the user set
// (immutable, append-only), a folder of the user's own made read-only (as Go
// leaves its module cache), or another user's item. The clean, the move to
// the Trash and emptying the Trash choose it alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/clean.h"
#include "app/empty_trash.h"
#include "base/paths.h"
#include "base/tool_runner.h"
#include "platform/platform.h"
#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;

std::string with_path(std::string text, const std::string& path) {
  for (size_t at = text.find("{path}"); at != std::string::npos; at = text.find("{path}", at + path.size()))
    text.replace(at, 6, path);
  return text;
}
std::string unchangeable(const std::string& path) { return with_path(platform::texts().clean_unchangeable, path); }
std::string read_only(const std::string& path) { return with_path(platform::texts().clean_read_only, path); }

bool run(const std::string& tool, const std::vector<std::string>& args) { return base::run_tool(tool, args).success(); }

// Runs `body` as the user the home's files belong to. Root passes every
// permission test, so under root the home is handed to user 65534 first and
// `body` runs as that user; "" when that cannot be done. `theirs` are then
// made root's, as another user's files.
std::string as_the_owner(CleanWorld& w, const std::vector<std::string>& theirs,
                         const std::function<std::string()>& body) {
  if (::geteuid() != 0) return theirs.empty() ? body() : "";
  ::chmod(w.home.root().c_str(), 0755);
  if (!run("chown", {"-R", "65534:65534", w.home.home()})) return "";
  for (const auto& p : theirs)
    if (!run("chown", {"-R", "0:0", p})) return "";
  return clean_support::run_as_nobody(body);
}

// A module cache as Go fills it (Go then makes it read-only throughout).
void go_module_cache(CleanWorld& w) {
  w.home.file("go/pkg/mod/golang.org/x/text@v0.3.0/go.mod", "module golang.org/x/text\n");
  w.home.file("go/pkg/mod/cache/download/golang.org/x/text/@v/list", "v0.3.0\n");
}

std::string first_error(const base::Result<scan::CleanResult>& r) {
  if (!r.ok()) return "failed: " + r.error();
  return r->errors.empty() ? "no error" : r->errors[0].error;
}

// Read-only trees of the user's own inside a selected cache (Bazel's output
// base, Go's module cache, build outputs made read-only throughout) go with
// the default clean, whichever comes first: nothing stops at them.
TEST(ReadOnlyTrees, TheDefaultCleanRemovesTheUsersOwnReadOnlyTrees) {
  struct Case {
    const char* what;
    std::vector<std::string> requests;  // relative to home, in order
    const char* read_only;              // made read-only throughout, relative to home
  } cases[] = {
      {"Bazel's output base first in the cache", {".cache/bazel", ".cache/pip"}, ".cache/bazel/_bazel_u"},
      {"Go's module cache", {"go/pkg/mod", ".cache/pip"}, "go/pkg/mod"},
      {"a build output read-only throughout", {"proj/out", ".cache/pip"}, "proj/out"},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanWorld w;
    w.home.file(".cache/bazel/_bazel_u/3f2a/execroot/_main/bazel-out/k8-fastbuild/bin/app", "binary");
    w.home.file(".cache/bazel/_bazel_u/3f2a/external/rules_cc/BUILD", "x");
    w.home.file(".cache/bazel/_bazel_u/install/9c1e/embedded_tools/tool", "x");
    go_module_cache(w);
    w.home.file("proj/out/lib/libx.so", "x");
    w.home.file(".cache/pip/http/wheel", "x");
    std::vector<std::string> requests;
    for (const auto& r : c.requests) requests.push_back(w.home.path(r));
    const std::string out = as_the_owner(w, {}, [&] {
      if (!run("chmod", {"-R", "a-w", w.home.path(c.read_only)})) return std::string();
      // With failures not ignored: a refusal would stop the clean there.
      auto r = app::clean_files(w.app, requests, std::nullopt, false, {});
      (void)run("chmod", {"-R", "u+w", w.home.path(c.read_only)});
      if (!r.ok()) return "failed: " + r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
      for (const auto& p : requests) got += support::exists(p) ? p + " stays\n" : "";
      return got.empty() ? std::string("all removed") : got;
    });
    if (out.empty()) {
      skipped = true;
      continue;
    }
    EXPECT_EQ(out, "all removed");
  }
  if (skipped) GTEST_SKIP() << "cannot hand the home to another user here: those cases did not run";
}

// Emptying the Trash takes such a tree as the clean does.
TEST(ReadOnlyTrees, EmptyingTheTrashRemovesTheUsersOwnReadOnlyTrees) {
  CleanWorld w;
  const std::string entry = w.home.dir(w.trash_files() + "/mod");
  w.home.file(entry + "/golang.org/x/text@v0.3.0/go.mod", "module golang.org/x/text\n");
  const std::string out = as_the_owner(w, {}, [&] {
    if (!run("chmod", {"-R", "a-w", entry})) return std::string();
    auto r = app::empty_trash(w.app);
    (void)run("chmod", {"-R", "u+w", entry});
    if (!r.ok()) return r.error();
    return support::exists(entry) ? std::string("stays") : std::string("removed");
  });
  if (out.empty()) GTEST_SKIP() << "cannot hand the home to another user here";
  EXPECT_EQ(out, "removed");
}

// A folder of the user's own without write permission that the clean does
// not remove (the one holding the request, or a folder moved whole to the
// Trash, whose own entry for its parent must change): the text says so,
// names that folder, and how to allow changes; another user's item keeps the
// text about its owner. A tree whose folder does not let it go is not
// touched.
TEST(RefusalTexts, AReadOnlyFolderOfTheUsersOwnSaysSoAndHowToAllowRemoval) {
  struct Case {
    const char* what;
    const char* request;    // relative to home
    const char* read_only;  // made read-only throughout, relative to home
    const char* theirs;     // made another user's, relative to home
    bool to_trash;
    const char* named;  // the path the text names, relative to home; "" : the other-user text
  } cases[] = {
      {"Go's module cache, to the Trash", "go/pkg/mod", "go/pkg/mod", "", true, "go/pkg/mod"},
      {"a cache inside it", "go/pkg/mod/cache", "go/pkg/mod", "", false, "go/pkg/mod"},
      {"a cache inside it, to the Trash", "go/pkg/mod/cache", "go/pkg/mod", "", true, "go/pkg/mod"},
      {"a file in a read-only folder", "ro/f.txt", "ro", "", false, "ro"},
      {"a file in a read-only folder, to the Trash", "ro/f.txt", "ro", "", true, "ro"},
      {"a folder of another user's", "theirs", "", "theirs", false, ""},
      {"a file in a folder of another user's, to the Trash", "theirs/f.txt", "", "theirs", true, ""},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanWorld w;
    go_module_cache(w);
    w.home.file("ro/f.txt", "x");
    w.home.file("theirs/f.txt", "x");
    const std::string request = w.home.path(c.request);
    std::vector<std::string> theirs;
    if (*c.theirs) theirs.push_back(w.home.path(c.theirs));
    const std::string out = as_the_owner(w, theirs, [&] {
      if (*c.read_only && !run("chmod", {"-R", "a-w", w.home.path(c.read_only)})) return std::string();
      const auto trash = c.to_trash ? std::optional(std::vector<std::string>{request}) : std::nullopt;
      std::string got = first_error(app::clean_files(w.app, {request}, trash, true, {}));
      if (*c.read_only) (void)run("chmod", {"-R", "u+w", w.home.path(c.read_only)});
      return got;
    });
    if (out.empty()) {
      skipped = true;
      continue;
    }
    EXPECT_EQ(out, *c.named ? read_only(w.home.path(c.named)) : platform::texts().clean_permission_denied);
    EXPECT_TRUE(support::exists(request));
    EXPECT_TRUE(support::exists(w.home.path("go/pkg/mod/cache/download/golang.org/x/text/@v/list")));
  }
  if (skipped) GTEST_SKIP() << "cannot make another user's files here: those cases did not run";
}

// A move to the Trash refused by a mark says what a removal refused by it
// says, naming the marked entry or the folder that holds it.
TEST(RefusalTexts, ATrashMoveRefusedByAMarkSaysSoAndWhere) {
  const clean_support::MarkCase cases[] = {
      {"an immutable file", "Documents/imm.pdf", "Documents/imm.pdf", "i"},
      {"an append-only file", "Documents/app.log", "Documents/app.log", "a"},
      {"an immutable folder", "Documents/box", "Documents/box", "i"},
      {"in an immutable folder", "Documents/box/y", "Documents/box", "i"},
      {"in an append-only folder", "Documents/logs/today.log", "Documents/logs", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CleanWorld w;
    clean_support::Marks marks;
    w.home.file("Documents/imm.pdf", "x");
    w.home.file("Documents/app.log", "x");
    w.home.file("Documents/box/y", "x");
    w.home.file("Documents/logs/today.log", "x");
    const std::string marked = w.home.path(c.marked);
    if (!marks.set(marked, c.mark)) GTEST_SKIP() << "this file system takes no chattr marks: " << marked;  // all alike
    const std::string request = w.home.path(c.request);
    auto r = app::clean_files(w.app, {request}, std::vector<std::string>{request}, true, {});
    EXPECT_EQ(first_error(r), unchangeable(marked));
    EXPECT_TRUE(support::exists(request));
  }
}

// Emptying the Trash that frees nothing says what refused it: a mark, a
// read-only folder of the user's own, or another user's item.
TEST(RefusalTexts, EmptyingTheTrashSaysWhatRefusedIt) {
  struct Case {
    const char* what;
    const char* mark;       // on the entry; nullptr for none
    bool read_only;         // the Trash folder holding the entry made read-only
    bool theirs;            // the entry made another user's
    bool by_name;           // the text names the entry, or the read-only folder
  } cases[] = {
      {"an immutable entry", "i", false, false, true},
      {"an append-only folder", "a", false, false, true},
      {"a read-only Trash folder of the user's own", nullptr, true, false, true},
      {"a folder of another user's", nullptr, false, true, false},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanWorld w;
    clean_support::Marks marks;
    const std::string entry = w.home.dir(w.trash_files() + "/mod");
    w.home.file(entry + "/pkg/go.mod", "module x\n");
    if (c.mark && !marks.set(entry, c.mark)) {
      skipped = true;  // this file system takes no chattr marks
      continue;
    }
    std::vector<std::string> theirs;
    if (c.theirs) theirs.push_back(entry);
    auto body = [&] {
      if (c.read_only && !run("chmod", {"a-w", w.trash_files()})) return std::string();
      auto r = app::empty_trash(w.app);
      if (c.read_only) (void)run("chmod", {"u+w", w.trash_files()});
      return r.ok() ? "freed " + std::to_string(*r) : r.error();
    };
    // A mark holds against root too; ownership and permissions do not.
    const std::string out = c.mark ? body() : as_the_owner(w, theirs, body);
    if (out.empty()) {
      skipped = true;
      continue;
    }
    const std::string want = !c.by_name ? platform::texts().empty_trash_blocked
                             : c.mark   ? unchangeable(entry)
                                        : read_only(w.trash_files());
    EXPECT_EQ(out, want);
    EXPECT_TRUE(support::exists(entry));
  }
  if (skipped) GTEST_SKIP() << "no chattr marks on this file system, or no other user's files here: those cases did not run";
}

}  // namespace
