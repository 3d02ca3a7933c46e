#include <gtest/gtest.h>

#include <string>

#include "finders/downloads.h"
#include "finders/projects.h"
#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "scan/progress.h"
#include "support/fixture.h"

namespace {

using platform::EverydayFolders;
using namespace std::string_literals;

TEST(EverydayFolders, NamedByUserDirsInsideTheHomeOnly) {
  const std::string h = "/home/ann";
  const EverydayFolders plain{h + "/Downloads", h + "/Desktop", h + "/Documents"};
  struct Case {
    const char* what;
    std::string config;
    EverydayFolders want;
  } cases[] = {
      {"no file", "", plain},
      {"localized names",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"$HOME/Musique\"\n",
       {h + "/Téléchargements", h + "/Bureau", h + "/Dokumente"}},
      {"deeper inside, absolute, unquoted and escaped",
       "XDG_DOWNLOAD_DIR=\"/home/ann/data/dl\"\nXDG_DESKTOP_DIR=$HOME/Schreibtisch\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n",
       {h + "/data/dl", h + "/Schreibtisch", h + "/My \"Docs\""}},
      {"outside the home: the plain names",
       "XDG_DOWNLOAD_DIR=\"/mnt/big/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/../bob/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"/home/annex/Documents\"\n",
       plain},
      {"the home itself, a relative name, an unclosed quote, dots",
       "XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"Documents\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Docs\nXDG_DOCUMENTS_DIR=\"$HOME/./x\"\n",
       plain},
      {"the last line for a key decides", "XDG_DOWNLOAD_DIR=\"$HOME/A\"\nXDG_DOWNLOAD_DIR=\"$HOME/B\"\n",
       {h + "/B", h + "/Desktop", h + "/Documents"}},
      {"name bytes kept as they are", "XDG_DOWNLOAD_DIR=\"$HOME/d\xff\"\n",
       {h + "/d\xff", h + "/Desktop", h + "/Documents"}},
      // The system reads a path only up to a NUL: "$HOME/<NUL>" is the home.
      {"a NUL, quoted, unquoted or escaped",
       "XDG_DOWNLOAD_DIR=\"$HOME/\0\"\nXDG_DESKTOP_DIR=$HOME/\0\nXDG_DOCUMENTS_DIR=\"$HOME/\\\0x\"\n"s, plain},
      {"other control characters",
       "XDG_DOWNLOAD_DIR=\"$HOME/a\tb\"\nXDG_DESKTOP_DIR=\"$HOME/\x1b[31m\"\nXDG_DOCUMENTS_DIR=\"$HOME/d\x7f\"\n",
       plain},
      {"a good line, then one with a NUL: the last decides",
       "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\0\"\n"s, plain},
      // A backslash keeps the character after it, as the desktop reads it.
      {"a backslash before a zero", "XDG_DOWNLOAD_DIR=\"$HOME/\\0\"\n", {h + "/0", h + "/Desktop", h + "/Documents"}},
      {"dots and doubled slashes that come back to the home or leave it",
       "XDG_DOWNLOAD_DIR=\".\"\nXDG_DESKTOP_DIR=\"..\"\nXDG_DOCUMENTS_DIR=\"$HOME//\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/a/../..\"\nXDG_DESKTOP_DIR=\"/home/ann//\"\nXDG_DOCUMENTS_DIR=\"$HOME/../ann\"\n",
       plain},
      {"escaping the home through dots", "XDG_DOWNLOAD_DIR=\"$HOME/../../etc\"\nXDG_DESKTOP_DIR=\"/home/ann/../bob\"\n",
       plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EverydayFolders got = platform::linux_os::user_dirs_of(h, c.config);
    EXPECT_EQ(got.downloads, c.want.downloads);
    EXPECT_EQ(got.desktop, c.want.desktop);
    EXPECT_EQ(got.documents, c.want.documents);
  }
}

// The steps read the folders the desktop names: stale downloads in a
// localized Downloads folder, projects in a localized Documents folder.
TEST(EverydayFolders, TheStepsReadTheNamedFolders) {
  support::FakeHome h;
  support::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  h.file(".config/user-dirs.dirs",
         "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
         "XDG_DESKTOP_DIR=\"/elsewhere/Desktop\"\n");
  const uint64_t now = 2'000'000'000;
  std::string old = h.file_of_size("Téléchargements/setup.iso", 4096);
  h.set_times("Téléchargements/setup.iso", static_cast<int64_t>(now - 400 * 86400),
              static_cast<int64_t>(now - 400 * 86400));
  h.file("Dokumente/app/package.json", "{}");
  h.dir("Desktop");

  auto f = platform::everyday_folders(h.home());
  EXPECT_EQ(f.downloads, h.path("Téléchargements"));
  EXPECT_EQ(f.documents, h.path("Dokumente"));
  EXPECT_EQ(f.desktop, h.path("Desktop"));

  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  auto stale = downloads::scan_downloads_clutter(h.home(), now, state);
  ASSERT_EQ(stale.items.size(), 1u);
  EXPECT_EQ(stale.items[0].sub_items.at(0).path, old);
  EXPECT_EQ(projects::project_scan_roots(h.home(), {}),
            (std::vector<std::string>{h.path("Dokumente"), h.path("Desktop")}));
}

// A named folder that is a link to the home folder, or above it, would make
// the whole home the Downloads folder: the plain names stand instead. A link
// elsewhere inside the home is the folder it names.
TEST(EverydayFolders, ALinkToTheHomeOrAboveItIsNotTheFolder) {
  support::FakeHome h;
  support::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  h.symlink("dl", h.home());
  h.symlink("up", h.root());
  h.symlink("root", "/");
  h.dir("data/Docs");
  h.symlink("docs", h.path("data/Docs"));
  h.file(".config/user-dirs.dirs",
         "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DESKTOP_DIR=\"$HOME/up\"\nXDG_DOCUMENTS_DIR=\"$HOME/docs\"\n");
  auto f = platform::everyday_folders(h.home());
  EXPECT_EQ(f.downloads, h.path("Downloads"));
  EXPECT_EQ(f.desktop, h.path("Desktop"));
  EXPECT_EQ(f.documents, h.path("docs"));

  h.file(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/root\"\n");
  EXPECT_EQ(platform::everyday_folders(h.home()).desktop, h.path("Desktop"));
}

}  // namespace
