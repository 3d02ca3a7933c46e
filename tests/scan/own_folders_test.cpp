// Which row folders lead into the user's own folders: where they really
// are, checked against where those folders really are.
#include "scan/own_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fixture.h"

namespace {

// One OwnFolders value is built after the folders and links exist, then every row asks it about a
// single folder.
TEST(OwnFolders, AFolderIsHeldBackWhenItIsHoldsOrLiesInOne) {
  support::FakeHome home;
  // Documentsx is there to catch a comparison by bare text prefix, which would take it for a part
  // of Documents.
  for (const char* d : {".cache/pip", ".config/Code", ".local/share/pnpm/store", "Documents/old", "Pictures",
                        "Documentsx", "var/cache/config"})
    home.dir(d);
  // The names of these links lie outside Documents and Pictures, so their rows come out held only
  // if the link is followed.
  home.symlink("lnk", home.path("Documents"));
  home.symlink("lnk-old", home.path("Documents/old"));
  home.symlink("up", home.home());
  // This link makes .cache/photos held, yet .cache itself must stay free: a link further down does
  // not count against the folder above it.
  home.symlink(".cache/photos", home.path("Pictures"));
  // The two lists act differently. A folder in the first holds back itself and those above it, so
  // .config is held but .config/Code is not; one in the second also holds back what lies inside,
  // such as Documents/old.
  const scan::OwnFolders own(
      platform::OwnFolders{{home.home(), home.path(".config"), home.path(".local/share"), home.path("var/cache/config")},
                           {home.path("Documents"), home.path("Pictures")}},
      scan::MountViews());
  struct Case {
    const char* what;
    std::string folder;
    bool held;
  } cases[] = {
      {"a cache folder", home.path(".cache"), false},
      {"a folder in it", home.path(".cache/pip"), false},
      {"a row's folder inside the configuration folder", home.path(".config/Code"), false},
      {"a row's folder inside the data folder", home.path(".local/share/pnpm/store"), false},
      {"a name that only starts like Documents", home.path("Documentsx"), false},
      {"nothing there", home.path("gone"), false},
      {"Documents", home.path("Documents"), true},
      {"a folder in Documents", home.path("Documents/old"), true},
      {"the configuration folder", home.path(".config"), true},
      {"above the data folder", home.path(".local"), true},
      {"above a configuration folder named elsewhere", home.path("var/cache"), true},
      {"the home folder", home.home(), true},
      {"above the home folder", home.root(), true},
      {"the root", "/", true},
      {"a link to Documents", home.path("lnk"), true},
      {"a link to a folder in Documents", home.path("lnk-old"), true},
      {"a link to the home folder", home.path("up"), true},
      {"a part linked to Pictures", home.path(".cache/photos"), true},
      {"Documents named with a trailing slash", home.path("Documents") + "/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(own.reached_by(c.folder), c.held) << c.what;
}

}  // namespace
