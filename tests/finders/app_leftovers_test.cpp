/*
 * Checks the search for data folders left behind by apps that are no longer installed. Installed
 * apps are gathered from the Applications folder of a fake home and from Spotlight's mdfind, and
 * running ones from lsappinfo; both tools are replaced by fakes with scripted output. Entries in
 * the Library folders are then compared with those apps by identifier and by name, and what
 * remains is reported by folder. The tests mostly create apps and entries, run one scan and look
 * at which entries survive. The first test calls the matching rules directly.
 */
#include "finders/app_leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "scan/explanations.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/plist_file.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The smallest size that is reported; entry() uses it by default, so a plain entry sits exactly on
// the limit.
constexpr uint64_t kMiB = 1'048'576;

TEST(AppLeftoverRules, KeysPrefixesAndNames) {
  EXPECT_EQ(app_leftovers::entry_key("com.Example.App.savedState"), "com.example.app");
  EXPECT_EQ(app_leftovers::entry_key("com.example.Tool.binarycookies"), "com.example.tool");
  // Suffixes are matched before the text is lower-cased, so ".PLIST" is not removed, just written
  // in small letters.
  EXPECT_EQ(app_leftovers::entry_key("com.example.tool.PLIST"), "com.example.tool.plist");
  EXPECT_EQ(app_leftovers::entry_key("a.b.plist.plist"), "a.b");
  // Suffixes go in a fixed order: ".savedState" after ".plist" stays.
  EXPECT_EQ(app_leftovers::entry_key("a.b.plist.savedState"), "a.b");
  EXPECT_EQ(app_leftovers::entry_key("a.b.savedState.plist"), "a.b.savedstate");

  for (const char* key : {"com.apple.safari", "group.com.apple.notes", "com.google.keystone", "org.mozilla.firefox",
                          "apple.x.y", "google.x.y", "com.microsoft.x", "com.adobe.x", "com.docker.x",
                          "com.electron.x", "com.github.x", "org.webkit.x"}) {
    EXPECT_TRUE(app_leftovers::has_skip_prefix(key)) << key;
  }
  // A prefix must end at a dot: "com.applex" merely starts with the same letters. Likewise,
  // "group." alone does not cause a skip; what follows it has to be a skipped vendor.
  EXPECT_FALSE(app_leftovers::has_skip_prefix("com.applex.y"));
  EXPECT_FALSE(app_leftovers::has_skip_prefix("group.com.example.tool"));

  EXPECT_EQ(app_leftovers::normalise_name("Example App 2"), "exampleapp2");
  // Keeps ASCII letters and digits and drops the rest, so accented letters vanish instead of
  // turning into plain ones: "Café-Über_X" loses é, the dash, Ü and the underscore.
  EXPECT_EQ(app_leftovers::normalise_name("Café-Über_X"), "cafberx");

  // An entry matches an installed identifier when it is equal, when it continues it after a dot,
  // or when it is itself the leading part of one, as "com.example.suite" is of
  // "com.example.suite.editor". The border must be a dot in both directions, so "editor2" does not
  // match "editor".
  std::unordered_set<std::string> ids{"com.example.editor", "com.example.suite.editor"};
  EXPECT_TRUE(app_leftovers::id_matches("com.example.editor", ids));
  EXPECT_TRUE(app_leftovers::id_matches("com.example.editor.agent", ids));
  EXPECT_TRUE(app_leftovers::id_matches("com.example.suite", ids));
  EXPECT_FALSE(app_leftovers::id_matches("com.example.editor2", ids));
  EXPECT_FALSE(app_leftovers::id_matches("com.example", {"com.examplex"}));
}

// Gives each test its own fake home, tools and scan state, so apps and entries from one test
// cannot hide or add results in another.
struct AppLeftoversTest : ::testing::Test {
  support::FakeHome h;
  support::FakeTools tools;
  std::shared_ptr<scan::ScanControl> control = std::make_shared<scan::ScanControl>();
  // Must stay below control, since members are initialised in the order of declaration and this
  // one uses it.
  scan::ScanState state{control, "scan-progress"};

  // By default Spotlight and the list of running apps answer with nothing; a test that needs them
  // adds its own output over these.
  AppLeftoversTest() {
    tools.isolate();
    tools.add("mdfind", "");
    tools.add("lsappinfo", "");
  }
  // An app bundle with the given identifier (none: no Info.plist).
  std::string app(const std::string& rel, const std::string& id,
                  support::PlistFormat format = support::PlistFormat::Binary) {
    std::string path = h.dir(rel);
    if (!id.empty()) support::write_string_plist(path + "/Contents/Info.plist", {{"CFBundleIdentifier", id}}, format);
    return path;
  }
  // Makes a folder holding one file of the given size and returns the path of that file, not of
  // the folder.
  std::string entry(const std::string& rel, uint64_t bytes = kMiB) { return h.file_of_size(rel + "/data", bytes); }

  static std::vector<std::string> names(const scan::CategoryItem& item) {
    std::vector<std::string> out;
    for (const auto& s : item.sub_items) out.push_back(s.name + (s.confidence == "review" ? " [review]" : ""));
    return out;
  }
  // The pointer leads into the given data and is valid for as long as that lives; null means that
  // no group has this label.
  const scan::CategoryItem* item(const scan::CategoryData& d, const std::string& label) {
    for (const auto& i : d.items)
      if (i.category_name == label) return &i;
    return nullptr;
  }
};

// Entries are hidden by identifier, regardless of case, or by app name: "Example Writer" becomes
// "examplewriter" and covers a part of "com.examplewriter.mac" and of
// "io.acme.examplewriter.data". Box.app, on the other hand, does not hide "com.box.sync". Entries
// of skipped vendors, two-part names such as "example.tool" and names starting with a dot are not
// reported, although no app here claims them.
TEST_F(AppLeftoversTest, InstalledAppsHideTheirData) {
  app("Applications/Example Writer.app", "com.example.editor", support::PlistFormat::Xml);
  app("Applications/Suites/Suite.app", "COM.Example.Suite.Editor");
  app("Applications/Box.app", "");
  const std::string lib = "Library/Application Support/";
  for (const char* name : {"com.example.editor", "com.example.editor.agent", "com.example.suite",
                           "com.examplewriter.mac", "io.acme.examplewriter.data", "com.example.editor2",
                           "com.box.sync", "com.apple.Safari", "group.com.apple.notes", "com.google.Keystone",
                           "org.mozilla.firefox", "group.com.example.tool", "group.example", "example.tool",
                           ".com.hidden.app"}) {
    // Twice the minimum size, so an entry missing from the result was left out by a rule and not
    // for being small.
    entry(lib + name, 2 * kMiB);
  }
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_THAT(names(d.items[0]),
              testing::UnorderedElementsAre("com.example.editor2", "com.box.sync", "group.com.example.tool"));
}

// Apps are found up to two folders below Applications. Hidden folders are not entered, nor is the
// inside of another bundle, so the data of the three apps that are not found is listed as left
// over.
TEST_F(AppLeftoversTest, AppFolderSearchDepth) {
  app("Applications/A/B/Found.app", "com.deep.found");
  app("Applications/A/B/C/Lost.app", "com.deeper.lost");
  app("Applications/.hidden/Hidden.app", "com.hidden.inside");
  app("Applications/Outer.app/Contents/Inner.app", "com.inner.bundle");
  for (const char* name : {"com.deep.found", "com.deeper.lost", "com.hidden.inside", "com.inner.bundle"})
    entry(std::string("Library/Caches/") + name);
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_THAT(names(d.items[0]),
              testing::UnorderedElementsAre("com.deeper.lost", "com.hidden.inside", "com.inner.bundle"));
}

TEST_F(AppLeftoversTest, SpotlightListsMoreApps) {
  std::string spot = app("elsewhere/Spot Light.app", "io.spot.light");
  app("elsewhere/Silent.app", "org.silent.app");  // not listed by Spotlight
  // Blank lines, surrounding spaces and a carriage return must not spoil a path, and a line that
  // names no app is ignored. "io.spot.light.data" is hidden by the identifier read from the
  // bundle, "net.spotlight.helper" by the name "Spot Light". The last line ends inside a bundle
  // and gives the name "Lurker", which hides "com.lurker.tool".
  tools.add("mdfind", "\n  " + spot + "  \r\n/elsewhere/Readme.txt\n/x/Helpers.app/Contents/Lurker\n");
  for (const char* name : {"io.spot.light.data", "net.spotlight.helper", "org.silent.app", "com.lurker.tool"})
    entry(std::string("Library/Caches/") + name);
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_THAT(names(d.items[0]), ElementsAre("org.silent.app"));
  EXPECT_EQ(tools.calls("mdfind"), (support::Calls{{app_leftovers::kSpotlightQuery}}));
}

// The byte E9 on its own is not valid UTF-8. It discards the whole output and not just its line,
// so the good first path is lost too and the entry of that app is reported.
TEST_F(AppLeftoversTest, SpotlightOutputThatIsNotUtf8AddsNothing) {
  std::string spot = app("elsewhere/Spot Light.app", "io.spot.light");
  tools.add("mdfind", spot + "\n/x/caf\xE9.app\n");
  entry("Library/Caches/io.spot.light");
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_THAT(names(d.items[0]), ElementsAre("io.spot.light"));
  tools.remove("mdfind");  // a Mac without Spotlight's tool: the scan still runs
  EXPECT_EQ(app_leftovers::scan(h.home(), state, false).items.size(), 1u);
}

// A running app's data is listed but marked for review, with its identifier compared regardless of
// case. Confirmed entries come first, by falling size, and those for review follow in the same
// order: the 8 MiB entry therefore comes after the one of 1 MiB.
TEST_F(AppLeftoversTest, RunningAppsAreForReviewAndSortLast) {
  tools.add("lsappinfo", "\"Runner\" ASN:0x0-0x1: bundleID=\"com.Running.App\" bundle path=\"/x\"\n");
  entry("Library/Saved Application State/com.running.app.savedState", 8 * kMiB);
  entry("Library/Saved Application State/com.running.app.helper", 4 * kMiB);
  entry("Library/Saved Application State/com.gone.small", 1 * kMiB);
  entry("Library/Saved Application State/com.gone.big", 2 * kMiB);
  entry("Library/Saved Application State/com.gone.twin", 2 * kMiB);
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].category_name, "Uninstalled App Saved State");
  auto got = names(d.items[0]);
  ASSERT_EQ(got.size(), 5u);
  // Both are 2 MiB, so their order among themselves is left open.
  EXPECT_THAT((std::vector<std::string>{got[0], got[1]}), testing::UnorderedElementsAre("com.gone.big", "com.gone.twin"));
  EXPECT_EQ(got[2], "com.gone.small");
  EXPECT_EQ(got[3], "com.running.app.savedState [review]");
  EXPECT_EQ(got[4], "com.running.app.helper [review]");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.items[0].sub_items[i].confidence, "confirmed");
}

// Groups come in a fixed order of folders, not by size or creation: the logs are made first and
// listed last, and the 3 MiB container is second. The cache entry is too small, so its group does
// not appear at all. The total is 1 + 3 + 1 + 1 = 6 MiB.
TEST_F(AppLeftoversTest, FoldersInOrderSizesAndRecords) {
  entry("Library/Logs/com.gone.logs");
  entry("Library/Application Support/com.gone.data");
  entry("Library/Caches/com.gone.cache", kMiB - 1);  // one byte short
  // Here the entry is a plain file and not a folder, so its own path is reported with the type
  // "file".
  std::string cookie = h.file_of_size("Library/HTTPStorages/com.gone.Tool.binarycookies", kMiB);
  entry("Library/Containers/com.gone.box", 3 * kMiB);
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  std::vector<std::string> labels;
  for (const auto& i : d.items) labels.push_back(i.category_name);
  EXPECT_THAT(labels, ElementsAre("Uninstalled App Data", "Uninstalled App Containers", "Uninstalled App Storage",
                                  "Uninstalled App Logs"));
  const auto* storage = item(d, "Uninstalled App Storage");
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->path, h.path("Library/HTTPStorages"));
  EXPECT_EQ(storage->size, kMiB);
  EXPECT_EQ(storage->reclaim, scan::Reclaim::Judgment);
  EXPECT_EQ(storage->explanation, explanations::for_category("Uninstalled App Storage"));
  ASSERT_EQ(storage->sub_items.size(), 1u);
  const auto& s = storage->sub_items[0];
  EXPECT_EQ(s.name, "com.gone.Tool.binarycookies");
  EXPECT_EQ(s.path, cookie);
  EXPECT_EQ(s.type, "file");
  EXPECT_EQ(s.confidence, "confirmed");
  EXPECT_EQ(item(d, "Uninstalled App Containers")->sub_items[0].type, "directory");
  EXPECT_EQ(d.size, 6 * kMiB);
}

TEST_F(AppLeftoversTest, EntriesInUseAreLeftOut) {
  // The in-use rule: a path naming ".gemini" and "antigravity-ide" changed
  // within two hours.
  entry("Library/Caches/com.gemini.antigravity-ide.fresh");
  entry("Library/Caches/com.gemini.antigravity-ide.stale");
  // The times are set on the folders after entry() has put a file into them, because creating that
  // file renews the folder's time.
  h.set_mtime("Library/Caches/com.gemini.antigravity-ide.fresh", base::unix_now() - 60);
  // Exactly two hours already counts as no longer in use; time passing during the test can only
  // make it older.
  h.set_mtime("Library/Caches/com.gemini.antigravity-ide.stale", base::unix_now() - 7200);
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_THAT(names(d.items[0]), ElementsAre("com.gemini.antigravity-ide.stale"));
}

// The first entry belongs to an installed app and the second is below the minimum size, so the
// group for caches is left out instead of being shown empty.
TEST_F(AppLeftoversTest, NothingLeftGivesAnEmptyCategory) {
  app("Applications/Kept.app", "com.kept.app");
  entry("Library/Caches/com.kept.app");
  entry("Library/Caches/com.tiny.app", 4096);
  scan::CategoryData d = app_leftovers::scan(h.home(), state, false);
  EXPECT_THAT(d.items, IsEmpty());
  EXPECT_EQ(d.size, 0u);
}

}  // namespace
