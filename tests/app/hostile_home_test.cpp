// clean_files through the dispatcher, as the page sends it, against homes
// laid out to make a removal reach what was never selected: everything
// outside the selection must stay exactly as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/explorer.h"
#include "app/prescan.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/descriptors.h"
#include "base/remove.h"
#include "base/tool_runner.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scan/path_rules.h"
#include "scan/trash_move.h"
#include "app/clean.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using clean_support::snapshot;

struct Clean {
  base::Json result;
  // (path, text) of every error the result lists.
  std::vector<std::pair<std::string, std::string>> errors() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : result["errors"]) out.push_back({e["path"].get<std::string>(), e["error"].get<std::string>()});
    return out;
  }
};

// `on_event` sees every event the clean emits, when it is emitted.
Clean clean(const std::vector<std::string>& paths, const std::vector<std::string>& trash = {},
            const std::vector<std::string>& keep = {},
            std::function<void(const platform::headless::Event&)> on_event = {}) {
  auto rec = platform::headless::install();
  rec->on_event = std::move(on_event);
  app::App app;
  app.prescan = std::make_shared<prescan::PrescanState>();
  base::Json args = {
      {"paths", paths},
      {"trashPaths", trash},
      {"ignoreSystemWriteFailures", true},
      {"keepPaths", keep},
  };
  bool ok = false;
  std::string out;
  EXPECT_TRUE(commands::dispatch_command(app, "clean_files", args, [&](bool k, const std::string& o) {
    ok = k;
    out = o;
  }));
  commands::wait_for_tasks();
  platform::services() = platform::default_services();
  EXPECT_TRUE(ok) << out;
  return Clean{ok ? base::parse_json(out) : base::Json::object()};
}

// HOME on an attached volume: the volume admits the home itself, the folder
// above it that holds every user's home, and the home reached through a link
// inside it.
TEST(HostileHome, HomeOnAVolumeIsNeverEmptied) {
  support::ScratchVolume vol;
  if (!vol.ok()) GTEST_SKIP() << "cannot create a folder under /Volumes";
  support::FakeHome h(false);
  const std::string home = h.dir(vol / "Users/me");
  h.file(home + "/Documents/thesis.txt", "years of work");
  h.file(vol / "Users/other/Documents/letters.txt", "someone else's");
  h.symlink(home + "/up", vol / "Users");
  support::ScopedEnv home_env("HOME", home);
  // The data folder and the Trash beside the volume, so the volume holds
  // nothing but what the test made.
  support::ScopedEnv data_env("XDG_DATA_HOME", h.dir(h.root() + "/data"));
  support::FakeTools tools;
  tools.add("mount", "/dev/disk4s1 on " + vol.path() + " (apfs, local, journaled)\n");

  const auto before = snapshot(vol.path());
  for (const std::string& p : {home, home + "/", vol / "Users", vol / "Users/", home + "/up/me", home + "/up/me/"}) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(p + (to_trash ? " to the Trash" : " deleted"));
      Clean c = clean({p}, to_trash ? std::vector<std::string>{p} : std::vector<std::string>{});
      EXPECT_EQ(c.errors(), (std::vector<std::pair<std::string, std::string>>{{p, app::kOutsideText}}));
      EXPECT_EQ(snapshot(vol.path()), before);
    }
  }
}

// `mount` is outside input: a volume root it names counts only when it is a
// mount point of its own (not a link, not a plain folder, not the home's
// parent mounted again) and lies neither at nor above the home. Every other
// root admits nothing, whatever lies behind it.
TEST(HostileHome, AVolumeRootThatIsNoMountOfItsOwnAdmitsNothing) {
  support::FakeHome h;
  support::ScopedEnv data_env("XDG_DATA_HOME", h.dir(h.root() + "/data"));
  clean_support::OwnMounts mounts;
  if (!mounts.ok() || !mounts.tmpfs("/Volumes")) GTEST_SKIP() << "this system does not allow a test to mount";
  const std::string outside = h.root() + "/outside";
  auto fill = [&] {
    h.file(outside + "/data/letters.txt", "someone else's");
    h.file(outside + "/notes.txt", "beside the home");
  };
  fill();
  h.symlink("/Volumes/Above", h.root());  // the home's parent
  h.symlink("/Volumes/Beside", outside);
  h.file("/Volumes/Plain/data/x.txt", "on /Volumes, no mount of its own");
  ASSERT_TRUE(mounts.bind(h.root(), "/Volumes/Bound"));  // a mount, but of the home's parent
  ASSERT_TRUE(mounts.tmpfs("/Volumes/Real"));
  h.file("/Volumes/Real/cache/blob", "may go");
  support::FakeTools tools;
  std::string listing;
  for (const char* v : {"Above", "Beside", "Plain", "Bound", "Real"})
    listing += std::string("/dev/disk4s1 on /Volumes/") + v + " (apfs, local, journaled)\n";
  tools.add("mount", listing);

  EXPECT_EQ(scan::scannable_volume_roots(), (std::vector<std::string>{"/Volumes/Real"}));
  const std::string refused[] = {"/Volumes/Above/outside", "/Volumes/Above/outside/data", "/Volumes/Beside/data",
                                 "/Volumes/Beside/notes.txt", "/Volumes/Plain/data", "/Volumes/Bound/outside/data"};
  for (const std::string& p : refused) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(p + (to_trash ? " to the Trash" : " deleted"));
      const auto before = snapshot(outside);
      Clean c = clean({p}, to_trash ? std::vector<std::string>{p} : std::vector<std::string>{});
      EXPECT_EQ(c.errors(), (std::vector<std::pair<std::string, std::string>>{{p, app::kOutsideText}}));
      EXPECT_EQ(snapshot(outside), before);
      EXPECT_TRUE(support::exists("/Volumes/Plain/data/x.txt"));
      fill();
    }
  }
  // A real volume admits what lies on it, once it has been listed.
  ASSERT_TRUE(explorer::explore_path(app::App{}, std::make_shared<scan::ScanControl>(), "/Volumes/Real").ok());
  Clean c = clean({"/Volumes/Real/cache"});
  EXPECT_EQ(c.errors(), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_FALSE(support::exists("/Volumes/Real/cache"));

  // The home on a volume: that volume lies above the home and admits
  // nothing, not even what lies beside the home on it.
  ASSERT_TRUE(mounts.tmpfs("/Volumes/Homes"));
  h.dir("/Volumes/Homes/me/Library/Caches");
  tools.add("mount", "/dev/disk5s1 on /Volumes/Homes (apfs, local, journaled)\n");
  for (const std::string& home : {std::string("/Volumes/Homes/me"), std::string("/Volumes/Homes/me/"),
                                  std::string("/Volumes/./Homes/me")}) {
    support::ScopedEnv home_env("HOME", home);
    h.file("/Volumes/Homes/other/letters.txt", "someone else's");
    EXPECT_TRUE(scan::scannable_volume_roots().empty()) << home;
    Clean on_it = clean({"/Volumes/Homes/other"});
    EXPECT_EQ(on_it.errors(),
              (std::vector<std::pair<std::string, std::string>>{{"/Volumes/Homes/other", app::kOutsideText}}));
    EXPECT_TRUE(support::exists("/Volumes/Homes/other/letters.txt"));
  }
}

// The folders the whitelist guards are read when the clean begins. What is
// linked or mounted while it runs still admits none of them: a second name
// made for the home, a folder above it, "/" or a volume, and the home or a
// volume mounted over by another file system that is then given a second
// name inside the home.
TEST(HostileHome, WhatIsLinkedOrMountedDuringTheCleanAdmitsNothingGuarded) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  const std::string home = h.home();
  const std::string me = base::file_name(home);
  const std::string view = home + "/view";
  struct Case {
    const char* what;
    std::function<bool(clean_support::OwnMounts&)> change;
    std::vector<std::string> refused;
  } cases[] = {
      {"a link to the folder above the home",
       [&](clean_support::OwnMounts&) { return ::symlink(h.root().c_str(), view.c_str()) == 0; },
       {view + "/" + me, view + "/" + me + "/"}},
      {"a bind mount of the folder above the home",
       [&](clean_support::OwnMounts& m) { return m.bind(h.root(), view); },
       {view, view + "/", view + "/" + me}},
      {"a bind mount of /", [&](clean_support::OwnMounts& m) { return m.bind("/", view); }, {view}},
      {"a bind mount of the volume", [&](clean_support::OwnMounts& m) { return m.bind("/Volumes/Real", view); },
       {view, view + "/"}},
      {"another drive mounted where the volume is, and a bind mount of it",
       [&](clean_support::OwnMounts& m) { return m.tmpfs("/Volumes/Real") && m.bind("/Volumes/Real", view); },
       {view}},
      {"a file system mounted over the home, and a bind mount of it",
       [&](clean_support::OwnMounts& m) { return m.tmpfs(home) && m.bind(home, view); }, {view, view + "/"}},
  };
  for (const auto& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (to_trash ? ", to the Trash" : ", deleted"));
      (void)base::remove_path(view);
      clean_support::OwnMounts mounts;
      if (!mounts.ok() || !mounts.tmpfs("/Volumes") || !mounts.tmpfs("/Volumes/Real"))
        GTEST_SKIP() << "this system does not allow a test to mount";
      support::FakeTools tools;
      tools.add("mount", "/dev/disk4s1 on /Volumes/Real (apfs, local, journaled)\n");
      const std::string first = h.file("Library/Caches/first", "may go");
      h.file("Documents/thesis.txt", "years of work");
      h.file(h.root() + "/beside/notes.txt", "beside the home");
      h.file("/Volumes/Real/letters.txt", "on the drive");
      std::vector<std::string> paths{first};
      paths.insert(paths.end(), c.refused.begin(), c.refused.end());
      auto rec = platform::headless::install();
      bool changed = false;
      rec->on_event = [&](const platform::headless::Event& e) {
        if (e.name == "clean-progress" && base::parse_json(e.payload)["path"] == first) {
          changed = c.change(mounts);
          h.file(home + "/Documents/thesis.txt", "years of work");  // the mounted-over home holds one too
          h.file("/Volumes/Real/letters.txt", "on the drive");
        }
      };
      app::App app;
      app.prescan = std::make_shared<prescan::PrescanState>();
      auto r = app::clean_files(app, paths, to_trash ? std::optional(paths) : std::nullopt, true, {});
      platform::services() = platform::default_services();
      ASSERT_TRUE(changed);
      ASSERT_TRUE(r.ok()) << r.error();
      std::vector<std::pair<std::string, std::string>> want;
      for (const auto& p : c.refused) want.push_back({p, app::kOutsideText});
      std::vector<std::pair<std::string, std::string>> got;
      for (const auto& e : r->errors) got.push_back({e.path, e.error});
      EXPECT_EQ(got, want);
      EXPECT_EQ(support::read_text(home + "/Documents/thesis.txt"), "years of work");
      EXPECT_EQ(support::read_text(h.root() + "/beside/notes.txt"), "beside the home");
      EXPECT_EQ(support::read_text("/Volumes/Real/letters.txt"), "on the drive");
    }
  }
}

// A kept entry is kept however the request or the keep entry spells it: a
// link on the way, a doubled "/", a "." component, a link naming it.
TEST(HostileHome, AKeptEntryIsKeptWhateverTheSpelling) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  const std::string home = h.home();
  auto make = [&] {
    h.file("a/kept/notes.txt", "keep me");
    h.file("a/other.txt", "may go");
  };
  make();
  h.symlink("alias", home + "/a");
  h.symlink("up", home);
  h.symlink("kept-link", home + "/a/kept");
  struct Case {
    std::string request;
    std::string keep;
  } cases[] = {
      {home + "/a", home + "/alias/kept"},
      {home + "/a", home + "//a/kept"},
      {home + "/a", home + "/./a/kept"},
      {home + "/a", home + "/a/./kept/"},
      {home + "/a", home + "/a//kept"},
      {home + "/a", home + "/up/a/kept"},
      {home + "/a", home + "/kept-link"},
      {home + "/alias/kept", home + "/a/kept"},      // the request through a link
      {home + "/up/a", home + "/a/kept"},
      {home + "/up/a/kept", home + "/alias/kept"},   // both
      {home + "/alias/kept/notes.txt", home + "/a/kept"},
      {home + "/a/kept/notes.txt", home + "/alias//kept/."},
  };
  for (const auto& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(c.request + " kept by " + c.keep + (to_trash ? ", to the Trash" : ", deleted"));
      const auto before = snapshot(home + "/a");
      Clean r = clean({c.request}, to_trash ? std::vector<std::string>{c.request} : std::vector<std::string>{},
                      {c.keep});
      EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{{c.request, app::kKeptText}}));
      EXPECT_EQ(snapshot(home + "/a"), before);
      make();
    }
  }

  // A link to a folder holding a kept entry goes alone: what it names stays.
  Clean r = clean({home + "/alias"}, {}, {home + "/a/kept"});
  EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_FALSE(support::exists(home + "/alias"));
  EXPECT_EQ(support::read_text(home + "/a/kept/notes.txt"), "keep me");
}

// The Trash's info folder a link to elsewhere: the records of what was
// removed from the Trash are looked up there, and whatever bears their
// names outside (a file, a whole folder) must stay.
TEST(HostileHome, ATrashInfoFolderLinkedOutsideIsNeverEmptied) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  const std::string trash = h.home() + "/.local/share/Trash";
  const std::string outside = h.root() + "/outside";
  auto fill = [&] {
    h.file(trash + "/files/victim", "in the Trash");
    h.file(trash + "/files/folder/inner", "in the Trash");
    h.file(outside + "/victim.trashinfo", "not the Trash's");
    h.file(outside + "/folder.trashinfo/precious", "not the Trash's");
  };
  fill();
  h.symlink(trash + "/info", outside);
  const auto before = snapshot(outside);

  auto rec = platform::headless::install();
  app::App app;
  app.prescan = std::make_shared<prescan::PrescanState>();
  bool ok = false;
  std::string out;
  EXPECT_TRUE(commands::dispatch_command(app, "empty_trash", base::Json::object(), [&](bool k, const std::string& o) {
    ok = k;
    out = o;
  }));
  commands::wait_for_tasks();
  platform::services() = platform::default_services();
  EXPECT_TRUE(ok) << out;
  EXPECT_FALSE(support::exists(trash + "/files/victim"));
  EXPECT_EQ(snapshot(outside), before) << "emptying the Trash";

  // Removing Trash entries one by one through a clean forgets their records
  // the same way.
  fill();
  Clean c = clean({trash + "/files/victim", trash + "/files/folder"});
  EXPECT_EQ(c.errors(), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_FALSE(support::exists(trash + "/files/folder"));
  EXPECT_EQ(snapshot(outside), before) << "cleaning Trash entries";
}

// Protected entries are protected at any depth, under any spelling of the
// request, and even when they appear in the tree only while it is being
// removed.
TEST(HostileHome, ProtectedEntriesAreNeverRemovedWhateverTheirDepth) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  const std::string home = h.home();
  auto chain = [](int levels) {
    std::string rel;
    for (int i = 0; i < levels; ++i) rel += "l" + std::to_string(i) + "/";
    return rel;
  };
  struct Case {
    int levels;
    std::string leaf;
  } cases[] = {
      {17, "globalStorage/state.vscdb"},
      {17, "globalStorage/state.vscdb.backup"},
      {40, "claude-code-sessions/s.json"},
      {300, "globalStorage/state.vscdb"},
  };
  for (const auto& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(std::to_string(c.levels) + " levels down: " + c.leaf + (to_trash ? ", to the Trash" : ", deleted"));
      const std::string inside = chain(c.levels) + c.leaf;
      h.file("p/" + inside, "irreplaceable");
      const std::string p = home + "/p";
      Clean r = clean({p}, to_trash ? std::vector<std::string>{p} : std::vector<std::string>{});
      EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{{p, app::kProtectedText}}));
      EXPECT_EQ(support::read_text(p + "/" + inside), "irreplaceable");
    }
  }

  // The protected file reached through a link to its folder.
  h.file("Library/Application Support/Code/User/globalStorage/state.vscdb", "irreplaceable");
  h.symlink("gs", home + "/Library/Application Support/Code/User/globalStorage");
  Clean r = clean({home + "/gs/state.vscdb"});
  EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{{home + "/gs/state.vscdb", app::kProtectedText}}));
  EXPECT_EQ(support::read_text(home + "/Library/Application Support/Code/User/globalStorage/state.vscdb"),
            "irreplaceable");
}

// A tree that cannot be searched whole may hide a protected entry: it is
// not removed, and not moved to the Trash either. One deeper than the
// descriptors the process may hold is still searched whole.
TEST(HostileHome, ATreeThatCannotBeSearchedWholeStays) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  const std::string p = h.dir("p");
  {
    base::Fd dir(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < 200 && dir.valid(); ++i) {
      ASSERT_EQ(::mkdirat(dir.get(), "d", 0755), 0);
      dir = base::Fd(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_TRUE(dir.valid());
    ASSERT_EQ(::mkdirat(dir.get(), "claude-code-sessions", 0755), 0);
  }
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  for (bool to_trash : {false, true}) {
    SCOPED_TRACE(to_trash ? "to the Trash" : "deleted");
    struct rlimit low = old;
    low.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    Clean r = clean({p}, to_trash ? std::vector<std::string>{p} : std::vector<std::string>{});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{{p, app::kProtectedText}}));
    EXPECT_TRUE(support::exists(p + "/d/d/d"));
  }

  // A folder its owner may change but not list (write and search only): it
  // cannot be searched at all, though moving it to the Trash needs no
  // listing.
  const std::string q = h.dir("q");
  h.file("q/claude-code-sessions/s.json", "irreplaceable");
  ASSERT_EQ(::chmod(h.root().c_str(), 0755), 0);
  ASSERT_TRUE(base::run_tool("chown", {"-R", "65534:65534", h.home()}).success());
  ASSERT_EQ(::chmod(q.c_str(), 0300), 0);
  for (bool to_trash : {false, true}) {
    SCOPED_TRACE(to_trash ? "unlistable, to the Trash" : "unlistable, deleted");
    const std::string out = clean_support::run_as_nobody([&] {
      app::App app;
      const auto trash = to_trash ? std::optional<std::vector<std::string>>({q}) : std::nullopt;
      auto r = app::clean_files(app, {q}, trash, false, {});
      if (!r.ok()) return "error: " + r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
      return got;
    });
    EXPECT_EQ(out, q + "|" + app::friendly_io_error(base::io_error(EACCES)) + "\n");
    EXPECT_EQ(support::read_text(q + "/claude-code-sessions/s.json"), "irreplaceable");
  }
  ::chmod(q.c_str(), 0755);
}

TEST(HostileHome, AProtectedEntryMovedInDuringTheRemovalStays) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  const std::string p = h.dir("p/a/b");
  h.file("p/a/b/x", "may go");
  h.file("elsewhere/claude-code-sessions/s.json", "irreplaceable");
  // Once the checks are done and the remover is inside the tree, the
  // protected folder is moved into it.
  base::remove_hooks().before_remove = [&](const std::string& name) {
    if (name == "a" && support::exists(h.path("elsewhere/claude-code-sessions"))) {
      EXPECT_EQ(::rename(h.path("elsewhere/claude-code-sessions").c_str(), (p + "/claude-code-sessions").c_str()), 0);
    }
    return 0;
  };
  Clean r = clean({h.path("p")});
  base::remove_hooks() = {};
  EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{{h.path("p"), app::kProtectedText}}));
  EXPECT_EQ(support::read_text(p + "/claude-code-sessions/s.json"), "irreplaceable");
}

// The folder holding a Trash item is swapped for a link to elsewhere once
// the checks are done (here: as the move is asked for): the move still takes
// the item that was checked, from the folder that was opened for the
// checks, and nothing from elsewhere.
TEST(HostileHome, ATrashMoveCannotBeRedirectedAfterTheChecks) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  support::FakeTools tools;
  tools.add("mount");
  h.file("Projects/old-project/data.txt", "checked");
  const std::string outside = h.root() + "/outside";
  h.file(outside + "/old-project/data.txt", "never selected");
  const auto before = snapshot(outside);
  const std::string p = h.path("Projects/old-project");
  const auto real_move = platform::services().move_to_trash;
  platform::services().move_to_trash = [&](const platform::TrashItem& item) {
    EXPECT_EQ(::rename(h.path("Projects").c_str(), h.path("Projects-real").c_str()), 0);
    EXPECT_EQ(::symlink(outside.c_str(), h.path("Projects").c_str()), 0);
    return real_move(item);
  };
  Clean r = clean({p}, {p});
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_FALSE(support::exists(h.path("Projects-real/old-project")));
  EXPECT_EQ(support::read_text(h.path(".local/share/Trash/files/old-project/data.txt")), "checked");
}

// The entry itself replaced between its checks and the move: what is moved
// is confirmed to be the entry that was checked, and otherwise put back.
TEST(HostileHome, AnEntrySwappedBeforeTheTrashMoveIsPutBack) {
  support::FakeHome h;
  support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  h.dir(".local/share/Trash/files");
  h.dir(".local/share/Trash/info");
  const std::string dir = h.dir("Projects");
  h.file("Projects/item/a.txt", "checked");
  base::Fd parent(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat checked;
  ASSERT_EQ(::fstatat(parent.get(), "item", &checked, AT_SYMLINK_NOFOLLOW), 0);
  // Swapped: another folder under the same name.
  ASSERT_EQ(::rename((dir + "/item").c_str(), (dir + "/item-was").c_str()), 0);
  h.file("Projects/item/b.txt", "swapped in");
  auto s = scan::move_to_trash(parent.get(), "item", checked, dir + "/item");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(support::read_text(dir + "/item/b.txt"), "swapped in");
  EXPECT_TRUE(clean_support::snapshot(h.path(".local/share/Trash/files")).empty());
  EXPECT_TRUE(clean_support::snapshot(h.path(".local/share/Trash/info")).empty());
}

// The tidies after a removal (a transcript's companion folders, the model
// stores' manifests and dangling snapshot links) reach places beside the
// removed item: each must pass the whitelist where it really is, and a
// store whose manifests or snapshots folder is a link is left alone.
TEST(HostileHome, TheTidiesAfterARemovalStayInside) {
  const std::string hex(64, 'a');
  struct Case {
    const char* name;
    std::string request;  // relative to home
    bool to_trash;
    std::function<void(support::FakeHome&, const std::string& outside)> layout;
  } cases[] = {
      {"file-history linked outside", ".claude/projects/P/abc.jsonl", true,
       [](support::FakeHome& h, const std::string& outside) {
         h.file(".claude/projects/P/abc.jsonl", "{}\n");
         h.file(outside + "/fh/abc/snapshot.txt", "not the agent's");
         h.symlink(".claude/file-history", outside + "/fh");
       }},
      {"session folder beside a linked projects folder", ".claude/projects/P/abc.jsonl", true,
       [](support::FakeHome& h, const std::string& outside) {
         h.file(outside + "/P/abc.jsonl", "{}\n");
         h.file(outside + "/P/abc/tool-output.txt", "not the agent's");
         h.file(".claude/projects/P/abc.jsonl", "{}\n");
         h.dir(".claude/file-history");
         // The companion's folder, reached through a link inside.
         h.symlink(".claude/projects/P/abc", outside + "/P/abc");
       }},
      {"manifests linked outside", ".ollama/models/blobs/sha256-" + hex, false,
       [&](support::FakeHome& h, const std::string& outside) {
         h.file(".ollama/models/blobs/sha256-" + hex, "blob");
         h.file(outside + "/manifests/registry.ollama.ai/library/m/latest",
                "{\"config\":{\"digest\":\"sha256:" + hex + "\"},\"layers\":[]}");
         h.symlink(".ollama/models/manifests", outside + "/manifests");
       }},
      {"a manifests subfolder linked outside", ".ollama/models/blobs/sha256-" + hex, true,
       [&](support::FakeHome& h, const std::string& outside) {
         h.file(".ollama/models/blobs/sha256-" + hex, "blob");
         h.file(outside + "/library/m/latest", "{\"config\":{\"digest\":\"sha256:" + hex + "\"},\"layers\":[]}");
         h.symlink(".ollama/models/manifests/registry.ollama.ai", outside);
       }},
      {"snapshots linked outside", ".cache/huggingface/hub/models--x/blobs/" + hex, false,
       [&](support::FakeHome& h, const std::string& outside) {
         h.file(".cache/huggingface/hub/models--x/blobs/" + hex, "blob");
         h.symlink(outside + "/snap/r1/gone.bin", "../../blobs/" + hex);
         h.symlink(outside + "/snap/r1/other.bin", "/nowhere/at/all");
         h.symlink(".cache/huggingface/hub/models--x/snapshots", outside + "/snap");
       }},
      {"a snapshot linked outside", ".cache/huggingface/hub/models--x/blobs/" + hex, true,
       [&](support::FakeHome& h, const std::string& outside) {
         h.file(".cache/huggingface/hub/models--x/blobs/" + hex, "blob");
         h.symlink(outside + "/r1/gone.bin", "/nowhere/at/all");
         h.symlink(".cache/huggingface/hub/models--x/snapshots/r1", outside + "/r1");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeHome h;
    support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    support::FakeTools tools;
    tools.add("mount");
    const std::string outside = h.root() + "/outside";
    c.layout(h, outside);
    const auto before = snapshot(outside);
    const std::string p = h.path(c.request);
    Clean r = clean({p}, c.to_trash ? std::vector<std::string>{p} : std::vector<std::string>{});
    EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{}));
    EXPECT_FALSE(support::exists(p));
    EXPECT_EQ(snapshot(outside), before);
  }
}

}  // namespace
