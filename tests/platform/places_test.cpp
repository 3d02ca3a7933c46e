/*
 * Checks how the Linux side turns environment variables and a home path into folders: the three
 * XDG bases, the folders counted as the user's own, and the Linux counterparts of macOS Library
 * paths. xdg_folder and kept_places get all they need as arguments, so their cases use the made-up
 * home /home/ann. xdg_folders and own_folders read the environment, so those tests set the
 * variables before the call and compare against a FakeHome.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/linux.h"
#include "support/fixture.h"

namespace {

using platform::linux_os::XdgFolders;
using namespace std::string_literals;

// A value counts only when it is absolute, lies strictly below the home and holds no ".." step or
// control character; otherwise the home plus the default name is used. "/home/annex/.cache" starts
// with the text "/home/ann", but no slash follows it, so the answer is "/home/ann/.cache". A value
// that counts comes back with extra slashes removed.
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

// The variables are set, unset and relative in turn, so reading the wrong one would show as a
// wrong folder.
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

// The cache folder is read as the variable names it, whatever it holds:
// whether a row may walk it is the scan's own rule, which keeps every row
// off the folders own_folders names.
TEST(XdgFolders, ACacheFolderIsTakenAsNamedAndTheUsersOwnFoldersAreNamedBeside) {
  support::FakeHome home;
  support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  // Written below x-config, because user-dirs.dirs is looked up in the folder XDG_CONFIG_HOME
  // names. Downloads and Pictures are named differently here, so each is expected under both
  // names; Music points outside the home and is left with its plain name only.
  home.file("x-config/user-dirs.dirs",
            "XDG_DOWNLOAD_DIR=\"$HOME/stuff/Downloads\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
            "XDG_MUSIC_DIR=\"/elsewhere/Music\"\n");
  support::ScopedEnv config("XDG_CONFIG_HOME", home.path("x-config"));
  for (const char* named : {".config", ".local", "Documents", "stuff", "x-config/cache"}) {
    support::ScopedEnv cache("XDG_CACHE_HOME", home.path(named));
    EXPECT_EQ(platform::linux_os::xdg_folders(home.home()).cache, home.path(named));
  }
  const platform::OwnFolders own = platform::linux_os::own_folders(home.home());
  // Order and repeats count: the home, the config and data folders in use, then their defaults.
  // XDG_DATA_HOME is unset, so .local/share appears twice.
  EXPECT_EQ(own.kept_whole, (std::vector<std::string>{home.home(), home.path("x-config"), home.path(".local/share"),
                                                      home.path(".config"), home.path(".local/share")}));
  // Each of the eight as named (inside the home only), and by its plain name.
  EXPECT_EQ(own.personal,
            (std::vector<std::string>{home.path("Desktop"), home.path("stuff/Downloads"), home.path("Downloads"),
                                      home.path("Templates"), home.path("Public"), home.path("Documents"),
                                      home.path("Music"), home.path("Bilder"), home.path("Pictures"),
                                      home.path("Videos")}));
}

TEST(KeptPlaces, OnlyForAPlaceOfTheTableUnderThisHome) {
  const std::string h = "/home/ann";
  // Three names unlike the defaults, so each answer shows whether it came from the cache, config
  // or data folder.
  const XdgFolders xdg{h + "/xc", h + "/xf", h + "/xd"};
  auto places = [&](const std::string& home, const std::string& path) {
    return platform::linux_os::kept_places(home, xdg, path);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(places(h, h + "/Library/Caches"), V{h + "/xc"});
  // A trailing slash on the home must not end up doubled in the answer.
  EXPECT_EQ(places(h + "/", h + "/Library/Application Support/Code"), V{h + "/xf/Code"});
  EXPECT_EQ(places(h, h + "/Library/pnpm/store"), V{h + "/xd/pnpm/store"});
  EXPECT_EQ(places(h, h + "/Library/Containers/com.docker.docker/Data/vms"), V{h + "/.docker/desktop/vms"});
  // Below a place, beside it, under another home, or no place of the table.
  EXPECT_EQ(places(h, h + "/Library/Application Support/Code/User"), V{});
  EXPECT_EQ(places(h, h + "/Library/Caches/pip"), V{});
  EXPECT_EQ(places(h, "/home/bob/Library/Caches"), V{});
  // Cutting the home off as bare text would leave "Library/Caches", a place of the table.
  EXPECT_EQ(places(h, "/home/annLibrary/Caches"), V{});
  EXPECT_EQ(places("", "/Library/Caches"), V{});
  // A place that is already where Linux keeps it gives nothing more.
  EXPECT_EQ(platform::linux_os::kept_places(h, XdgFolders{h + "/.cache", h + "/.config", h + "/.local/share"},
                                            h + "/.cache/pip"),
            V{});
  // The path asked about just above, now with the cache moved to xc: the answer differs from the
  // path, so it is given.
  EXPECT_EQ(places(h, h + "/.cache/pip"), V{h + "/xc/pip"});
}

}  // namespace
