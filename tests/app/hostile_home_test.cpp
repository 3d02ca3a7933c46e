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

}  // namespace
