// clean_files through the dispatcher, as the page sends it, against homes
// laid out to make a removal reach what was never selected: everything
// outside the selection must stay exactly as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/prescan.h"
#include "base/json.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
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

Clean clean(const std::vector<std::string>& paths, const std::vector<std::string>& trash = {},
            const std::vector<std::string>& keep = {}) {
  auto rec = platform::headless::install();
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
      EXPECT_EQ(c.errors(), (std::vector<std::pair<std::string, std::string>>{{p, scan::kOutsideText}}));
      EXPECT_EQ(snapshot(vol.path()), before);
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
      EXPECT_EQ(r.errors(), (std::vector<std::pair<std::string, std::string>>{{c.request, scan::kKeptText}}));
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

}  // namespace
