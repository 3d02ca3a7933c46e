/*
 * Checks the wording each platform shows the user, the JSON share of it that goes to the page, and
 * the system name read from os-release text. The macOS set is largely compared word for word,
 * while the Linux set is searched for words it must or must not hold. all_texts lays both sets out
 * in the same order, so one index finds the same text in each. The JSON test ties both sets to the
 * fixtures in ui/src/test, so a change of wording that reaches the page has to be made there too.
 */
#include "platform/texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "support/fixture.h"

namespace {

using platform::Texts;

// Each text of a set, by name: the table the tests below walk.
std::vector<std::pair<const char*, std::string>> all_texts(const Texts& t) {
  // The list is kept by hand: a text added to Texts is covered by the macOS word search only once
  // it has a row here. The name beside each text serves as the trace label and singles out
  // tour_storage_note.
  return {
      {"clean_permission_denied", t.clean_permission_denied},
      {"clean_unchangeable", t.clean_unchangeable},
      {"clean_read_only", t.clean_read_only},
      {"empty_trash_blocked", t.empty_trash_blocked},
      {"low_space_notice_body", t.low_space_notice_body},
      {"theme_card_text", t.theme_card_text},
      {"full_disk_access_title", t.full_disk_access_title},
      {"full_disk_access_granted", t.full_disk_access_granted},
      {"full_disk_access_not_granted", t.full_disk_access_not_granted},
      {"full_disk_access_granted_word", t.full_disk_access_granted_word},
      {"user_folder_line", t.user_folder_line},
      {"ignore_write_failures", t.ignore_write_failures},
      {"snapshots_badge", t.snapshots_badge},
      {"snapshots_desc", t.snapshots_desc},
      {"monitor_desc", t.monitor_desc},
      {"monitor_no_tray_hint", t.monitor_no_tray_hint},
      {"launch_at_login_desc", t.launch_at_login_desc},
      {"prescan_desc", t.prescan_desc},
      {"launch_at_login_failed_hint", t.launch_at_login_failed_hint},
      {"monitor_intro", t.monitor_intro},
      {"success_freed", t.success_freed},
      {"success_trashed", t.success_trashed},
      {"system_disk_name", t.system_disk_name},
      {"duplicates_explanation", t.duplicates_explanation},
      {"volume_picker_note", t.volume_picker_note},
      {"system_disk_meta", t.system_disk_meta},
      {"tour_storage_note", t.tour_storage_note},
      {"system_category_desc", t.system_category_desc},
      {"startup_items_category_desc", t.startup_items_category_desc},
      {"apple_devices_category_desc", t.apple_devices_category_desc},
      {"running_apps_note", t.running_apps_note},
      {"go_module_cache_explanation", t.go_module_cache_explanation},
  };
}

// These sentences are pinned exactly, so rewording one means changing it here as well. Texts
// without a row, such as clean_unchangeable, are not compared in full; that one and
// clean_read_only are searched for key words in the next test.
TEST(PlatformTexts, MacosKeepsItsOwnWords) {
  const Texts& m = platform::macos_texts();
  EXPECT_EQ(m.platform, "macos");
  EXPECT_TRUE(m.has_full_disk_access_setting);
  EXPECT_TRUE(m.has_local_snapshots);
  const std::vector<std::pair<std::string, std::string>> want = {
      {m.clean_permission_denied,
       "macOS blocked access. Give Tolva Full Disk Access in System Settings → Privacy & Security, then clean again."},
      {m.empty_trash_blocked,
       "macOS blocked access to the Trash. Give Tolva Full Disk Access in System Settings → Privacy & Security, or "
       "empty the Trash from the Dock."},
      {m.low_space_notice_body, "Less than 1 GB free on your startup disk. Open Tolva to reclaim space."},
      {m.full_disk_access_title, "Full Disk Access"},
      {m.full_disk_access_granted_word, "Granted"},
      {m.user_folder_line,
       "Tolva only removes files inside your user folder (e.g. `/Users/username`), `/Library/Logs`, and drives you "
       "chose to scan. macOS system files are never touched."},
      {m.monitor_desc,
       "Closing the window keeps Tolva running in the menu bar and alerts you when free space drops below 1 GB. "
       "Enabling this also turns on launch at login."},
      {m.monitor_no_tray_hint, ""},
      {m.launch_at_login_desc, "Starts Tolva hidden in the menu bar when you log in, so disk monitoring is always on."},
      {m.launch_at_login_failed_hint, "Check Login Items in System Settings → General."},
      {m.success_freed, "freed on your Mac"},
      {m.success_trashed, "moved to the Trash on your Mac"},
      {m.system_disk_name, "/"},
      {m.duplicates_explanation,
       "Identical copies of the same file, found by comparing contents rather than names. Keep one and remove the "
       "rest — Tolva won't let you remove every copy. Removed copies go to the Trash. The size shown is what removing "
       "all but one copy frees; a copy made with Finder's Duplicate can share space with the original, so that one "
       "may free less."},
      {m.volume_picker_note,
       "Your startup disk is always scanned. Other drives are left untouched unless you include them here — scanning "
       "an external drive can take much longer."},
      {m.system_disk_meta, "Startup disk — always scanned"},
      {m.tour_storage_note, "On a Mac, a second line can show space macOS frees by itself when it needs room."},
      {m.system_category_desc, "macOS caches, logs, and temporary system files."},
      {m.startup_items_category_desc,
       "Login items that start a program which is no longer on this Mac. They free almost no space but fail at every "
       "login."},
      {m.apple_devices_category_desc, "Device backups, iOS update files, and macOS installer apps kept on this Mac."},
  };
  // EXPECT rather than ASSERT, so one run reports each text that differs.
  for (const auto& [got, expected] : want) EXPECT_EQ(got, expected);
}

// No Linux reading sends the user to a place, setting or tool of macOS.
TEST(PlatformTexts, LinuxReadingsNameNothingOfMacos) {
  const Texts& l = platform::linux_texts();
  EXPECT_EQ(l.platform, "linux");
  EXPECT_FALSE(l.has_full_disk_access_setting);
  EXPECT_FALSE(l.has_local_snapshots);
  const auto mac = all_texts(platform::macos_texts());
  const auto lin = all_texts(l);
  // The loop reads mac with an index bounded by lin, so a difference in length has to stop the
  // test here.
  ASSERT_EQ(mac.size(), lin.size());
  for (size_t i = 0; i < lin.size(); ++i) {
    SCOPED_TRACE(lin[i].first);
    const std::string& text = lin[i].second;
    // The search is for plain substrings and minds case. "Dock" therefore also rejects a text that
    // mentions Docker, and "Mac" is listed with the character after it, so that a longer word
    // starting with those letters passes.
    for (const char* word : {"Full Disk Access", "System Settings", "Dock", "/Users/", "macOS", "menu bar",
                             "startup disk", "Login Items", "Privacy & Security", "Mac ", "Mac,", "Mac.", "your Mac",
                             "Finder", "installer apps", "Time Machine", "elevated"})
      EXPECT_EQ(text.find(word), std::string::npos) << word;
    // Only the meter's second line, which never shows here, has no reading.
    if (!mac[i].second.empty() && lin[i].first != std::string("tour_storage_note")) {
      // Where the macOS text is empty, nothing is asked of the Linux one here.
      // monitor_no_tray_hint is such a case: it is empty on macOS, and a check further down
      // requires words for it on Linux.
      EXPECT_FALSE(text.empty());
    }
  }
  // On Linux a refusal is put down to files of another user, with sudo as the way on, where macOS
  // points to a setting.
  EXPECT_NE(l.clean_permission_denied.find("another user"), std::string::npos);
  EXPECT_NE(l.clean_permission_denied.find("sudo"), std::string::npos);
  // A mark the user set is named, with the tools that show and clear it,
  // on each system; {path} names the marked entry.
  for (const auto& [text, words] : std::vector<std::pair<std::string, std::vector<const char*>>>{
           {l.clean_unchangeable, {"{path}", "unchangeable", "lsattr", "chattr -i"}},
           {platform::macos_texts().clean_unchangeable, {"{path}", "uchg", "ls -lO", "chflags nouchg"}},
           // ... and a folder of the user's own made read-only.
           {l.clean_read_only, {"{path} is a read-only folder of your own", "chmod u+w {path}"}},
           {platform::macos_texts().clean_read_only, {"{path} is a read-only folder of your own", "chmod u+w {path}"}}})
    for (const char* word : words) EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  // A mark or a read-only folder is a different cause from another user's ownership. Blaming
  // another user would send the reader to sudo instead of the chattr or chmod command these texts
  // give.
  EXPECT_EQ(l.clean_unchangeable.find("another user"), std::string::npos);
  EXPECT_EQ(l.clean_read_only.find("another user"), std::string::npos);
  // What refused it is said of the folder met, whatever program made it so:
  // no tool is named as its maker.
  for (const Texts* t : {&l, &platform::macos_texts()})
    for (const std::string* text : {&t->clean_read_only, &t->clean_unchangeable})
      for (const char* maker : {"Go ", "Go's", "module cache", "Bazel", "Nix", "npm", "pip"})
        EXPECT_EQ(text->find(maker), std::string::npos) << maker << " in " << *text;
  EXPECT_NE(l.empty_trash_blocked.find("file manager"), std::string::npos);
  // The Linux text carries the literal placeholder {home}, where the macOS one spells out an
  // example path.
  EXPECT_NE(l.user_folder_line.find("`{home}`"), std::string::npos);
  EXPECT_NE(l.low_space_notice_body.find("home folder"), std::string::npos);
  EXPECT_NE(l.monitor_desc.find("system tray"), std::string::npos);
  EXPECT_NE(l.running_apps_note.find("system tray"), std::string::npos);
  EXPECT_FALSE(l.monitor_no_tray_hint.empty());
  // The one text the loop above lets be empty must really be so.
  EXPECT_EQ(l.tour_storage_note, "");
  EXPECT_EQ(l.system_disk_name, "Computer");
  EXPECT_NE(l.duplicates_explanation.find("reflink"), std::string::npos);
  // The Linux build speaks Linux.
  EXPECT_EQ(platform::default_services().texts.platform, "linux");
}

// The page's share of each set is what the page's own tests run on
// (ui/src/test/platform-*.json), so the two cannot drift apart.
TEST(PlatformTexts, ThePagesShareMatchesThePagesFixtures) {
  // The system name and the home are passed in, not read from the machine running the test, so the
  // result can equal a fixed file anywhere.
  struct Case {
    const Texts* texts;
    const char* system;
    const char* home;
    const char* file;
  } cases[] = {
      {&platform::macos_texts(), "macOS", "/Users/ann", "platform-macos.json"},
      {&platform::linux_texts(), "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64", "/home/ann",
       "platform-linux.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The fixture is read from the source tree, so an edit to it counts without being copied
    // anywhere first.
    base::Json want = base::parse_json(support::read_text(std::string(TOLVA_SOURCE_DIR) + "/ui/src/test/" + c.file));
    // The whole JSON value is compared, so a key added, dropped or changed on one side alone fails
    // the test.
    EXPECT_EQ(platform::page_texts_json(*c.texts, c.system, c.home), want);
  }
  // A home that is not valid UTF-8 reaches the page as text all the same.
  EXPECT_EQ(platform::page_texts_json(platform::linux_texts(), "Linux", "/home/a\xff")["home"], "/home/a\xEF\xBF\xBD");
}

// Only PRETTY_NAME is read, in double quotes, single quotes or none, and NAME is no substitute for
// it. Escaped quotes are undone and control characters dropped: a, tab, b, ESC, "[31m" becomes
// "ab[31m", since only the tab and the ESC go. A missing or empty value, or one that is not valid
// UTF-8, gives an empty string.
TEST(PlatformTexts, SystemNameFromOsRelease) {
  struct Case {
    const char* file;
    const char* want;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39"},
      {"PRETTY_NAME=Arch\n", "Arch"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"PRETTY_NAME=\"a\tb\x1b[31m\"\n", "ab[31m"},
      {"NAME=x\n", ""},
      {"PRETTY_NAME=\"\"\n", ""},
      {"PRETTY_NAME=\"\xff\xfe\"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(platform::linux_os::pretty_name_of(c.file), c.want);
  }
  // A name of 101 characters is refused whole, not cut to fit.
  EXPECT_EQ(platform::linux_os::pretty_name_of("PRETTY_NAME=" + std::string(101, 'x')), "");
  // This one asks the running machine, so distribution and kernel release are unknown and only the
  // joint between them is checked, as in "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64".
  std::string name = platform::linux_os::system_name();
  EXPECT_NE(name.find(", Linux "), std::string::npos) << name;
}

}  // namespace
