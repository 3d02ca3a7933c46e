// A kept entry is kept wherever it really is: also when the keep list names
// it through a bind mount, which no resolving of the path text can see
// through (the mount and its source show the same files under two names).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/clean.h"
#include "app/empty_trash.h"
#include "base/json.h"
#include "base/remove.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;

TEST(KeptIdentity, AKeptEntryNamedThroughABindMountStays) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string a = w.home.dir("a");
  const std::string view = w.home.dir("view");
  struct Case {
    std::string request;
    std::string keep;
  } cases[] = {
      {a, view + "/kept"},                     // the folder that holds it
      {a + "/kept", view + "/kept"},           // the entry itself
      {a + "/kept/notes.txt", view + "/kept"},  // something inside it
      {a, view + "/kept/notes.txt"},           // a kept file deep inside
  };
  for (const auto& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(c.request + " kept by " + c.keep + (to_trash ? ", to the Trash" : ", deleted"));
      w.home.file("a/kept/notes.txt", "keep me");
      w.home.file("a/other.txt", "may go");
      const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
        if (::mount(a.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
        const auto trash = to_trash ? std::optional<std::vector<std::string>>({c.request}) : std::nullopt;
        auto r = app::clean_files(w.app, {c.request}, trash, true, {c.keep});
        if (!r.ok()) return r.error();
        std::string got;
        for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
        return got;
      });
      if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
      EXPECT_EQ(out, c.request + "|" + app::kKeptText + "\n");
      EXPECT_EQ(support::read_text(a + "/kept/notes.txt"), "keep me");
    }
  }
}

// A request deep inside a kept folder, reached through a bind mount of it:
// the kept folder is found however many folders lie between.
TEST(KeptIdentity, AKeptFolderFarAboveThroughABindMountIsFound) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string a = w.home.dir("a");
  const std::string view = w.home.dir("view");
  for (int depth : {1, 63, 64, 65, 200}) {
    SCOPED_TRACE(std::to_string(depth) + " folders down");
    std::string inner;
    for (int i = 0; i < depth; ++i) inner += "/d";
    w.home.file("a" + inner + "/x", "keep me");
    const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
      if (::mount(a.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
      auto r = app::clean_files(w.app, {view + inner + "/x"}, std::nullopt, true, {a});
      if (!r.ok()) return r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.error + "\n";
      return got;
    });
    if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
    EXPECT_EQ(out, std::string(app::kKeptText) + "\n");
    EXPECT_EQ(support::read_text(a + inner + "/x"), "keep me");
  }
}

// The same for what a tidy takes along: trashing a transcript moves its
// file-history folder too, unless the keep list holds it or something in it.
TEST(KeptIdentity, ATidysCompanionKeptThroughABindMountStays) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string history = w.home.dir(".claude/file-history");
  const std::string view = w.home.dir("view");
  for (const std::string& keep : {view + "/S", view + "/S/k"}) {
    SCOPED_TRACE(keep);
    const std::string transcript = w.home.file(".claude/projects/p/S.jsonl", "{}\n");
    w.home.file(".claude/file-history/S/k", "keep me");
    const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
      if (::mount(history.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
      auto r = app::clean_files(w.app, {transcript}, std::vector<std::string>{transcript}, true, {keep});
      if (!r.ok()) return r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
      return got + (support::exists(transcript) ? "transcript stays" : "transcript trashed");
    });
    if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
    EXPECT_EQ(out, "transcript trashed");
    EXPECT_EQ(support::read_text(history + "/S/k"), "keep me");
  }
}

// A kept file saved the usual way while the clean runs (a new file written
// beside it, then renamed over it) is another entry under the same name in
// the same folder: it stays kept, under every spelling of the keep entry.
// So does a kept name that appears only during the clean, whether before
// the folder holding it is searched or while that folder is being removed.
TEST(KeptIdentity, AKeptFileSavedDuringTheCleanStays) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string home = w.home.home();
  const std::string a = w.home.dir("a");
  const std::string view = w.home.dir("view");
  w.home.symlink("alias", a);
  enum class When { Never, BeforeTheSearch, DuringTheRemoval };
  struct Case {
    std::string keep;
    bool there_at_start;  // the kept file exists when the clean starts
    When saved;
    bool to_trash;
  } cases[] = {
      {view + "/kept.txt", true, When::BeforeTheSearch, false},  // a bind mount of its folder
      {view + "/kept.txt", true, When::BeforeTheSearch, true},
      {view + "/kept.txt", false, When::BeforeTheSearch, false},
      {view + "/kept.txt", false, When::BeforeTheSearch, true},
      {view + "/kept.txt", false, When::DuringTheRemoval, false},
      {view + "//kept.txt", true, When::BeforeTheSearch, false},
      {view + "//kept.txt", false, When::DuringTheRemoval, false},
      {view + "/kept.txt/", true, When::BeforeTheSearch, true},
      {view + "/kept.txt/", false, When::DuringTheRemoval, false},
      {view + "/./kept.txt", false, When::DuringTheRemoval, false},
      {home + "/alias/kept.txt", true, When::BeforeTheSearch, true},  // a link on the way
      {home + "/alias/kept.txt", false, When::DuringTheRemoval, false},
      {home + "/kept-link", true, When::BeforeTheSearch, false},  // a link naming it
      {home + "/b/hard.txt", true, When::Never, false},           // a hard link of it
      {a + "/kept.txt", false, When::DuringTheRemoval, false},    // as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep + (c.there_at_start ? "" : ", not there at first") +
                 (c.saved == When::BeforeTheSearch    ? ", saved before the search"
                  : c.saved == When::DuringTheRemoval ? ", saved while removing"
                                                      : "") +
                 (c.to_trash ? ", to the Trash" : ", deleted"));
    ::unlink((a + "/kept.txt").c_str());
    if (c.there_at_start) w.home.file("a/kept.txt", "first version");
    w.home.file("a/other.txt", "may go");
    w.home.symlink("kept-link", a + "/kept.txt");
    w.home.dir("b");
    ::link((a + "/kept.txt").c_str(), w.home.path("b/hard.txt").c_str());
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) paths.push_back(w.home.file("f" + std::to_string(i) + "/x", "x"));
    paths.push_back(a);
    const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
      if (::mount(a.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
      auto save = [&] {
        w.home.file(w.home.root() + "/saved", "");
        w.home.file("a/.kept.txt.swp", "saved again");
        EXPECT_EQ(::rename((a + "/.kept.txt.swp").c_str(), (a + "/kept.txt").c_str()), 0);
      };
      if (c.saved == When::BeforeTheSearch) {
        w.rec->on_event = [&](const platform::headless::Event& e) {
          if (e.name == "clean-progress" && base::parse_json(e.payload)["path"] == a) save();
        };
      } else if (c.saved == When::DuringTheRemoval) {
        base::remove_hooks().before_remove = [&](const std::string& name) {
          if (name == "a") save();
          return 0;
        };
      }
      const auto trash = c.to_trash ? std::optional<std::vector<std::string>>({a}) : std::nullopt;
      auto r = app::clean_files(w.app, paths, trash, true, {c.keep});
      if (!r.ok()) return r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
      return got;
    });
    if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
    EXPECT_EQ(out, a + "|" + app::kKeptText + "\n");
    // Kept by its text, the folder is never removed, so nothing is saved
    // while it is.
    const bool saved = ::unlink((w.home.root() + "/saved").c_str()) == 0;
    EXPECT_EQ(support::read_text(a + "/kept.txt"), saved ? "saved again" : c.there_at_start ? "first version" : "");
    for (const char* made : {"kept-link", "b/hard.txt"}) ::unlink(w.home.path(made).c_str());
  }
}

// The remover met an entry the checks before it never saw: a kept entry, or
// a protected one, moved into the tree from elsewhere while the tree goes.
// Only the entry's own identity (or its name, for a protected one) tells;
// the entry stays, with the folder holding it, in a clean and in emptying
// the Trash alike, and the answer says which rule held it.
TEST(KeptIdentity, AnEntryMovedIntoATreeBeingRemovedStays) {
  struct Case {
    const char* what;
    std::string from;   // relative to the home: what is moved in
    bool file;          // a file, else a folder
    std::string inner;  // a file in the folder ("" for none)
    std::string into;   // where it lands, relative to the tree's j000
    bool kept;          // on the keep list, else a protected entry
  } cases[] = {
      {"a kept file", "k.txt", true, "", "k.txt", true},
      {"a kept folder", "kdir", false, "notes.txt", "kdir", true},
      {"a kept empty folder", "kempty", false, "", "kempty", true},
      {"a protected file", "vs/globalStorage/state.vscdb", true, "", "globalStorage/state.vscdb", false},
      {"a protected folder", "elsewhere/claude-code-sessions", false, "s.json", "claude-code-sessions", false},
  };
  for (const Case& c : cases) {
    for (bool emptying_the_trash : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (emptying_the_trash ? ", emptying the Trash" : ", a clean"));
      CleanWorld w;
      const std::string tree = emptying_the_trash ? w.trash_files() + "/junk" : w.home.path("junk");
      for (const char* j : {"j000", "j001", "j002", "j003", "j004", "j005"}) w.home.file(tree + "/" + j + "/x", "junk");
      w.home.dir(tree + "/j000/globalStorage");
      const std::string from = w.home.path(c.from);
      if (c.file) w.home.file(c.from, "precious");
      if (!c.file) w.home.dir(c.from);
      if (!c.inner.empty()) w.home.file(c.from + "/" + c.inner, "precious");
      const std::string to = tree + "/j000/" + c.into;
      const std::vector<std::string> keep = c.kept ? std::vector<std::string>{from} : std::vector<std::string>{};
      bool moved = false;
      base::remove_hooks().before_remove = [&](const std::string& name) {
        if (name == "j000" && !moved) moved = ::rename(from.c_str(), to.c_str()) == 0;
        return 0;
      };
      const std::string held = c.kept ? app::kKeptText : app::kProtectedText;
      if (emptying_the_trash) {
        auto r = app::empty_trash(w.app, keep);
        EXPECT_EQ(r.ok() ? "freed " + std::to_string(*r) : r.error(), held);
      } else {
        auto r = app::clean_files(w.app, {tree}, std::nullopt, true, keep);
        ASSERT_TRUE(r.ok()) << r.error();
        std::string got;
        for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
        EXPECT_EQ(got, tree + "|" + held + "\n");
      }
      base::remove_hooks() = {};
      ASSERT_TRUE(moved);
      EXPECT_TRUE(support::exists(to));
      if (c.file) {
        EXPECT_EQ(support::read_text(to), "precious");
      }
      if (!c.inner.empty()) {
        EXPECT_EQ(support::read_text(to + "/" + c.inner), "precious");
      }
    }
  }
}

// A kept file whose folder is renamed while the clean runs, and which is
// saved over there (another entry under its name) before the clean reaches
// it under the folder's new name: neither its text nor its identity says
// it is kept any more, only its name in the folder it has always had.
TEST(KeptIdentity, AKeptFileSavedOverInAFolderRenamedDuringTheCleanStays) {
  for (bool to_trash : {false, true}) {
    SCOPED_TRACE(to_trash ? "to the Trash" : "deleted");
    CleanWorld w;
    w.home.file("d1/kept.txt", "first version");
    const std::string request = w.home.path("d2/kept.txt");
    w.rec->on_event = [&](const platform::headless::Event& e) {
      if (e.name != "clean-progress" || base::parse_json(e.payload)["path"] != request) return;
      EXPECT_EQ(::rename(w.home.path("d1").c_str(), w.home.path("d2").c_str()), 0);
      w.home.file("d2/.kept.txt.swp", "saved again");
      EXPECT_EQ(::rename(w.home.path("d2/.kept.txt.swp").c_str(), request.c_str()), 0);
    };
    const auto trash = to_trash ? std::optional<std::vector<std::string>>({request}) : std::nullopt;
    auto r = app::clean_files(w.app, {request}, trash, true, {w.home.path("d1/kept.txt")});
    w.rec->on_event = nullptr;
    ASSERT_TRUE(r.ok()) << r.error();
    std::string got;
    for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
    EXPECT_EQ(got, request + "|" + app::kKeptText + "\n");
    EXPECT_EQ(support::read_text(request), "saved again");
  }
}

// An entry that became kept or protected after the page was shown the tree
// (the Keep List now names it, or a hard link of it, or a protected entry
// was moved into the tree) and before the clean or the emptying began. A
// request holding one is refused whole, deleted or sent to the Trash (which
// would take the tree in one move). An entry of the Trash holding a kept one
// is left whole without a word, as a kept entry is; one holding a protected
// entry is the remover's, which alone empties the Trash: it stops there,
// leaving the entry with the folders holding it, and says which rule held it.
TEST(KeptIdentity, AnEntryKeptOrProtectedBeforeTheActionStays) {
  enum class Became { KeptByName, KeptByIdentity, Protected };
  enum class Action { Delete, Trash, EmptyTheTrash };
  struct Case {
    const char* what;
    std::string made;  // relative to the tree's j000: what is there when the action begins
    std::string from;  // relative to the home: where a protected entry is moved from ("" for none)
    bool file;         // a file, else a folder holding notes.txt
    Became became;
  } cases[] = {
      {"a kept file", "k.txt", "", true, Became::KeptByName},
      {"a kept folder", "kdir", "", false, Became::KeptByName},
      {"a file whose hard link is kept", "h.txt", "", true, Became::KeptByIdentity},
      {"a protected file", "globalStorage/state.vscdb", "vs/globalStorage/state.vscdb", true, Became::Protected},
      {"a protected folder", "claude-code-sessions", "elsewhere/claude-code-sessions", false, Became::Protected},
  };
  for (const Case& c : cases) {
    for (Action action : {Action::Delete, Action::Trash, Action::EmptyTheTrash}) {
      SCOPED_TRACE(std::string(c.what) + (action == Action::Delete  ? ", deleted"
                                          : action == Action::Trash ? ", to the Trash"
                                                                    : ", emptying the Trash"));
      CleanWorld w;
      const bool emptying = action == Action::EmptyTheTrash;
      const std::string tree = emptying ? w.trash_files() + "/junk" : w.home.path("junk");
      for (const char* j : {"j000", "j001", "j002"}) w.home.file(tree + "/" + j + "/x", "junk");
      w.home.dir(tree + "/j000/globalStorage");
      const std::string at = tree + "/j000/" + c.made;
      // Shown to the page as plain junk, then made kept or protected.
      const std::string made_at = c.from.empty() ? at : w.home.path(c.from);
      if (c.file) w.home.file(made_at, "precious");
      if (!c.file) w.home.file(made_at + "/notes.txt", "precious");
      if (!c.from.empty()) {
        ASSERT_EQ(::rename(made_at.c_str(), at.c_str()), 0);
      }
      const std::string link = w.home.path("hard-link");
      if (c.became == Became::KeptByIdentity) {
        ASSERT_EQ(::link(at.c_str(), link.c_str()), 0);
      }
      std::vector<std::string> keep;
      if (c.became == Became::KeptByName) keep = {at};
      if (c.became == Became::KeptByIdentity) keep = {link};
      const bool kept = c.became != Became::Protected;
      const std::string held = kept ? app::kKeptText : app::kProtectedText;
      if (emptying) {
        auto r = app::empty_trash(w.app, keep);
        EXPECT_EQ(r.ok() ? "freed " + std::to_string(*r) : r.error(), kept ? "freed 0" : held);
        if (kept) {
          EXPECT_TRUE(support::exists(tree + "/j001/x"));
        }
      } else {
        const auto trash = action == Action::Trash ? std::optional<std::vector<std::string>>({tree}) : std::nullopt;
        auto r = app::clean_files(w.app, {tree}, trash, true, keep);
        ASSERT_TRUE(r.ok()) << r.error();
        std::string got;
        for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
        EXPECT_EQ(got, tree + "|" + held + "\n");
        EXPECT_TRUE(support::exists(tree + "/j001/x"));
      }
      EXPECT_EQ(support::read_text(c.file ? at : at + "/notes.txt"), "precious");
    }
  }
}

// A kept name that appears during the removal in a folder moved into the
// tree: nothing bore that name when the clean read the keep list, so only
// the name in its folder tells the remover to leave it.
TEST(KeptIdentity, AKeptNameAppearingInAFolderMovedIntoATreeStays) {
  for (bool emptying_the_trash : {false, true}) {
    SCOPED_TRACE(emptying_the_trash ? "emptying the Trash" : "a clean");
    CleanWorld w;
    const std::string tree = emptying_the_trash ? w.trash_files() + "/junk" : w.home.path("junk");
    for (const char* j : {"j000", "j001"}) w.home.file(tree + "/" + j + "/x", "junk");
    const std::string d1 = w.home.dir("d1");
    const std::string to = tree + "/j000/d1";
    bool moved = false;
    base::remove_hooks().before_remove = [&](const std::string& name) {
      if (name == "j000" && !moved) {
        w.home.file("d1/later.txt", "precious");
        moved = ::rename(d1.c_str(), to.c_str()) == 0;
      }
      return 0;
    };
    const std::vector<std::string> keep = {d1 + "/later.txt"};
    if (emptying_the_trash) {
      auto r = app::empty_trash(w.app, keep);
      EXPECT_EQ(r.ok() ? "freed " + std::to_string(*r) : r.error(), app::kKeptText);
    } else {
      auto r = app::clean_files(w.app, {tree}, std::nullopt, true, keep);
      ASSERT_TRUE(r.ok()) << r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
      EXPECT_EQ(got, tree + "|" + app::kKeptText + "\n");
    }
    base::remove_hooks() = {};
    ASSERT_TRUE(moved);
    EXPECT_EQ(support::read_text(to + "/later.txt"), "precious");
  }
}

}  // namespace
