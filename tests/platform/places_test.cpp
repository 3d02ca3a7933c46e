#include <gtest/gtest.h>

#include <string>

#include "platform/linux/linux.h"
#include "support/fixture.h"

namespace {

using platform::linux_os::XdgFolders;
using namespace std::string_literals;

TEST(XdgFolders, AbsoluteValuesInsideTheHomeElseTheDefaults) {
  const std::string h = "/home/ann";
  struct Case {
    const char* what;
    const char* value;  // nullptr: unset
    std::string want;
  } cases[] = {
      {"unset", nullptr, h + "/.cache"},
      {"empty", "", h + "/.cache"},
      {"absolute, inside the home", "/home/ann/var/cache", h + "/var/cache"},
      {"doubled and trailing slashes", "/home/ann//var/cache/", h + "/var/cache"},
      {"relative", "var/cache", h + "/.cache"},
      {"relative with a dot", "./cache", h + "/.cache"},
      {"a tilde, which no shell expanded", "~/cache", h + "/.cache"},
      {"outside the home", "/var/tmp/cache", h + "/.cache"},
      {"a neighbour whose name starts like the home", "/home/annex/.cache", h + "/.cache"},
      {"the home itself", "/home/ann", h + "/.cache"},
      {"above the home", "/home", h + "/.cache"},
      {"leaving the home through dots", "/home/ann/../bob/.cache", h + "/.cache"},
      {"a tab", "/home/ann/a\tb", h + "/.cache"},
      {"an escape sequence", "/home/ann/\x1b[31m", h + "/.cache"},
      {"a DEL", "/home/ann/c\x7f", h + "/.cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::linux_os::xdg_folder(h, c.value, ".cache"), c.want);
  }
}

TEST(XdgFolders, EachBaseReadsItsOwnVariable) {
  support::FakeHome home;
  support::ScopedEnv cache("XDG_CACHE_HOME", home.path("c"));
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  support::ScopedEnv data("XDG_DATA_HOME", "relative/data");
  const XdgFolders f = platform::linux_os::xdg_folders(home.home());
  EXPECT_EQ(f.cache, home.path("c"));
  EXPECT_EQ(f.config, home.path(".config"));
  EXPECT_EQ(f.data, home.path(".local/share"));
}

// The cache folder is offered whole by User Caches: one that holds what is
// no cache gives way to ~/.cache.
TEST(XdgFolders, ACacheFolderHoldingTheUsersOwnFoldersIsNotTaken) {
  support::FakeHome home;
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  home.file(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/stuff/Downloads\"\n");
  struct Case {
    const char* what;
    std::string value;
    std::string want;
  } cases[] = {
      {"a folder of its own", home.path("var/cache"), home.path("var/cache")},
      {"inside Documents", home.path("Documents/cache"), home.path("Documents/cache")},
      {"the configuration folder", home.path(".config"), home.path(".cache")},
      {"above the data folder", home.path(".local"), home.path(".cache")},
      {"Documents", home.path("Documents"), home.path(".cache")},
      {"above the Downloads folder user-dirs names", home.path("stuff"), home.path(".cache")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScopedEnv cache("XDG_CACHE_HOME", c.value);
    EXPECT_EQ(platform::linux_os::xdg_folders(home.home()).cache, c.want);
  }
  // A configuration folder moved inside the cache folder.
  support::ScopedEnv cache("XDG_CACHE_HOME", home.path("var/cache"));
  support::ScopedEnv moved_config("XDG_CONFIG_HOME", home.path("var/cache/config"));
  EXPECT_EQ(platform::linux_os::xdg_folders(home.home()).cache, home.path(".cache"));
}

TEST(KeptPlaces, OnlyForAPlaceOfTheTableUnderThisHome) {
  const std::string h = "/home/ann";
  const XdgFolders xdg{h + "/xc", h + "/xf", h + "/xd"};
  auto places = [&](const std::string& home, const std::string& path) {
    return platform::linux_os::kept_places(home, xdg, path);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(places(h, h + "/Library/Caches"), V{h + "/xc"});
  EXPECT_EQ(places(h + "/", h + "/Library/Application Support/Code"), V{h + "/xf/Code"});
  EXPECT_EQ(places(h, h + "/Library/pnpm/store"), V{h + "/xd/pnpm/store"});
  EXPECT_EQ(places(h, h + "/Library/Containers/com.docker.docker/Data/vms"), V{h + "/.docker/desktop/vms"});
  // Below a place, beside it, under another home, or no place of the table.
  EXPECT_EQ(places(h, h + "/Library/Application Support/Code/User"), V{});
  EXPECT_EQ(places(h, h + "/Library/Caches/pip"), V{});
  EXPECT_EQ(places(h, "/home/bob/Library/Caches"), V{});
  EXPECT_EQ(places(h, "/home/annLibrary/Caches"), V{});
  EXPECT_EQ(places("", "/Library/Caches"), V{});
  // A place that is already where Linux keeps it gives nothing more.
  EXPECT_EQ(platform::linux_os::kept_places(h, XdgFolders{h + "/.cache", h + "/.config", h + "/.local/share"},
                                            h + "/.cache/pip"),
            V{});
  EXPECT_EQ(places(h, h + "/.cache/pip"), V{h + "/xc/pip"});
}

}  // namespace
