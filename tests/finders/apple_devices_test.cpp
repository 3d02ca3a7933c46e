/*
 * Checks how device backups, firmware files and macOS installers on disk become findings. The
 * tests lay out files under a fake home and pass it to apple_devices::scan; some also call the
 * finder beneath it, because the two order and filter differently. The backup finder lists newest
 * first, while scan's sub-items run from largest to smallest, so the first test picks sizes and
 * dates that disagree. The parameterized tests repeat their checks in each property-list format.
 */
#include "finders/apple_devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/explanations.h"
#include "support/fixture.h"
#include "support/plist_file.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kBackups = "Library/Application Support/MobileSync/Backup/";

// A field left at nullopt keeps its key out of the plist, whereas an empty string writes the key
// with an empty value. The naming test depends on that difference.
struct BackupInfo {
  std::optional<std::string> unique_id;
  std::optional<std::string> target_id;
  std::optional<std::string> device_name;
  std::optional<int32_t> plist_date;  // seconds since 2001-01-01
};

// 10:00 UTC on the given day, in property-list seconds.
constexpr int32_t kMay1 = 736'250'400;
// Worked through: 731'066'400 is 8461 days of 86'400 seconds plus 36'000 seconds. Day 8400 is
// 2024-01-01, so this is 2 March at 10:00. At that hour the calendar day is the same in zones from
// UTC-10 to UTC+13.
constexpr int32_t kMar2 = 731'066'400;
constexpr int32_t kApr10 = 734'436'000;

struct AppleDevicesTest : ::testing::TestWithParam<support::PlistFormat> {
  support::FakeHome h;

  // GetParam() supplies the format, so only a TEST_P can call this. With bytes at 0 the folder
  // holds nothing but Info.plist.
  std::string backup(const std::string& id, const BackupInfo& info, uint64_t bytes) {
    plist_t dict = plist_new_dict();
    if (info.unique_id) plist_dict_set_item(dict, "Unique Identifier", plist_new_string(info.unique_id->c_str()));
    if (info.target_id) plist_dict_set_item(dict, "Target Identifier", plist_new_string(info.target_id->c_str()));
    if (info.device_name) plist_dict_set_item(dict, "Device Name", plist_new_string(info.device_name->c_str()));
    if (info.plist_date) plist_dict_set_item(dict, "Last Backup Date", plist_new_date(*info.plist_date, 0));
    std::string dir = h.path(std::string(kBackups) + id);
    support::write_plist(dir + "/Info.plist", dict, GetParam());
    // The dictionary owns every value set in it, so this one call frees the whole tree. It has to
    // follow the write.
    plist_free(dict);
    if (bytes) h.file_of_size(dir + "/Manifest.db", bytes);
    return dir;
  }
};

// Joins name and confidence so that one matcher checks order, text and flag together; an empty
// confidence adds no brackets.
std::vector<std::string> describe(const scan::CategoryItem& item) {
  std::vector<std::string> out;
  for (const auto& s : item.sub_items) out.push_back(s.name + (s.confidence.empty() ? "" : " [" + s.confidence + "]"));
  return out;
}

TEST_P(AppleDevicesTest, NewestBackupOfEachDeviceIsFlagged) {
  backup("a-may", {"DEVICE-A", std::nullopt, "Anna's iPhone", kMay1}, 4096);
  // This identifier differs from the one above only in case. Both backups count as one device, so
  // the March one must lose the flag to the May one.
  backup("a-mar", {"device-a", std::nullopt, "Anna's iPhone", kMar2}, 65536);
  backup("b-apr", {"DEVICE-B", std::nullopt, "Ben's iPad", kApr10}, 16384);

  auto backups = apple_devices::find_backups(h.home());
  ASSERT_EQ(backups.size(), 3u);
  EXPECT_EQ(backups[0].date, "2024-05-01");
  EXPECT_TRUE(backups[0].latest);
  EXPECT_EQ(backups[1].date, "2024-04-10");
  EXPECT_TRUE(backups[1].latest);
  EXPECT_EQ(backups[2].date, "2024-03-02");
  EXPECT_FALSE(backups[2].latest);

  scan::CategoryData d = apple_devices::scan(h.home());
  ASSERT_EQ(d.items.size(), 1u);
  const auto& item = d.items[0];
  EXPECT_EQ(item.category_name, "iPhone & iPad Backups");
  // Largest first: 65536, 16384 and 4096 bytes, each plus its plist. This is exactly the reverse
  // of the date order checked above.
  EXPECT_THAT(describe(item), ElementsAre("Anna's iPhone, 2024-03-02", "Ben's iPad, 2024-04-10 [Latest for this device]",
                                          "Anna's iPhone, 2024-05-01 [Latest for this device]"));
  // The item takes the path of its first, largest sub-item.
  EXPECT_EQ(item.path, h.path(std::string(kBackups) + "a-mar"));
  EXPECT_EQ(item.reclaim, scan::Reclaim::Judgment);
  EXPECT_EQ(item.explanation, explanations::for_category("iPhone & iPad Backups"));
  uint64_t sum = 0;
  for (const auto& s : item.sub_items) {
    EXPECT_EQ(s.type, "directory");
    sum += s.size;
  }
  EXPECT_GT(item.sub_items[0].size, 65536u);  // the Info.plist counts too
  EXPECT_EQ(item.size, sum);
  EXPECT_EQ(d.size, sum);
}

TEST_P(AppleDevicesTest, KeysNamesAndUndatedBackups) {
  backup("1", {std::nullopt, "TARGET-X", "Phone X", kMar2}, 4096);
  backup("2", {std::nullopt, "target-x", std::nullopt, kApr10}, 4096);  // same device, keyed by its target
  backup("3", {std::nullopt, std::nullopt, "No Id One", std::nullopt}, 4096);
  backup("4", {std::nullopt, std::nullopt, "No Id Two", kMay1}, 4096);
  backup("5", {"Z", std::nullopt, "", std::nullopt}, 4096);  // an empty name stays empty

  std::vector<std::string> got;
  for (const auto& b : apple_devices::find_backups(h.home()))
    got.push_back(b.name + "|" + b.date + (b.latest ? "|latest" : ""));
  // Dated first, newest first; undated after, in listing order. Backups
  // without an identifier share one key.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "No Id Two|2024-05-01|latest");
  // Backup 2 has no device name, so it gets the general one. Its April date beats backup 1 from
  // March, which shares its key once case is ignored.
  EXPECT_EQ(got[1], "iPhone or iPad|2024-04-10|latest");
  EXPECT_EQ(got[2], "Phone X|2024-03-02");
  // Backup 3 loses the flag to the dated backup 4, while backup 5 is the only one for Z and keeps
  // it even without a date. The order of these two depends on the directory listing, so either is
  // accepted.
  EXPECT_THAT((std::vector<std::string>{got[3], got[4]}), testing::UnorderedElementsAre("No Id One|", "||latest"));

  scan::CategoryData d = apple_devices::scan(h.home());
  ASSERT_EQ(d.items.size(), 1u);
  // An undated backup shows its bare name, with no comma or date after it.
  EXPECT_THAT(describe(d.items[0]), testing::Contains("No Id One"));
}

// Covers a plain file, a folder with no Info.plist, one whose plist does not parse, and one whose
// root is an array instead of a dictionary. One bad entry must neither fail the scan nor leave an
// empty group behind.
TEST_P(AppleDevicesTest, EntriesThatAreNotBackups) {
  h.file(std::string(kBackups) + "stray-file", "x");
  h.file_of_size(std::string(kBackups) + "no-info/Manifest.db", 4096);
  h.file(std::string(kBackups) + "broken/Info.plist", "not a property list");
  plist_t arr = plist_new_array();
  support::write_plist(h.path(std::string(kBackups) + "array/Info.plist"), arr, GetParam());
  plist_free(arr);
  EXPECT_THAT(apple_devices::find_backups(h.home()), IsEmpty());
  EXPECT_THAT(apple_devices::scan(h.home()).items, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, AppleDevicesTest, ::testing::ValuesIn(support::kPlistFormats));

TEST(AppleDevices, FirmwareFiles) {
  support::FakeHome h;
  std::string phone = h.file_of_size("Library/iTunes/iPhone Software Updates/iPhone_17.ipsw", 8192);
  std::string pad = h.file_of_size("Library/iTunes/iPad Software Updates/iPad_17.ipsw", 16384);
  h.file_of_size("Library/iTunes/iPhone Software Updates/iPhone_Restore.IPSW", 4096);
  h.file_of_size("Library/iTunes/iPhone Software Updates/notes.txt", 4096);
  h.file_of_size("Library/iTunes/Other/old.ipsw", 4096);
  h.file("Library/iTunes/iPhone Software Updates/empty.ipsw", "");

  EXPECT_THAT(apple_devices::find_ipsw(h.home()), testing::IsSupersetOf({phone, pad}));
  // The third is empty.ipsw, as the finder does not look at size. The upper-case ending, the text
  // file and the file under Other are left out.
  EXPECT_EQ(apple_devices::find_ipsw(h.home()).size(), 3u);

  scan::CategoryData d = apple_devices::scan(h.home());
  ASSERT_EQ(d.items.size(), 1u);
  const auto& item = d.items[0];
  EXPECT_EQ(item.category_name, "iOS Update Files");
  EXPECT_EQ(item.reclaim, scan::Reclaim::Costly);
  EXPECT_EQ(item.explanation, explanations::for_category("iOS Update Files"));
  EXPECT_THAT(describe(item), ElementsAre("iPad_17.ipsw", "iPhone_17.ipsw"));  // the empty file is dropped
  EXPECT_EQ(item.path, pad);
  EXPECT_EQ(item.size, 16384u + 8192);
  EXPECT_EQ(item.sub_items[0].type, "file");
}

TEST(AppleDevices, GroupsKeepTheirOrder) {
  support::FakeHome h;
  // One mebibyte against a backup that is only a small plist: if groups were sorted by size, the
  // firmware would come first.
  h.file_of_size("Library/iTunes/iPhone Software Updates/big.ipsw", 1 << 20);
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Device Name", plist_new_string("Phone"));
  support::write_plist(h.path(std::string(kBackups) + "b/Info.plist"), dict, support::PlistFormat::Xml);
  plist_free(dict);
  scan::CategoryData d = apple_devices::scan(h.home());
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].category_name, "iPhone & iPad Backups");
  EXPECT_EQ(d.items[1].category_name, "iOS Update Files");
  EXPECT_EQ(d.size, d.items[0].size + d.items[1].size);
}

TEST(AppleDevices, InstallerApps) {
  support::FakeHome h;
  std::string apps = h.dir(h.root() + "/Applications");
  auto installer = [&](const std::string& name, const std::string& id, uint64_t bytes) {
    std::string app = apps + "/" + name;
    support::write_string_plist(app + "/Contents/Info.plist", {{"CFBundleIdentifier", id}}, support::PlistFormat::Binary);
    h.file_of_size(app + "/Contents/SharedSupport/SharedSupport.dmg", bytes);
    return app;
  };
  std::string sonoma = installer("Install macOS Sonoma.app", "com.apple.InstallAssistant.Sonoma", 8192);
  // Both endings are stripped, so the name expected below is "Install macOS Ventura".
  std::string ventura = installer("Install macOS Ventura.app.app", "com.apple.InstallAssistant.Ventura", 65536);
  // The name fits but the identifier does not; the next bundle has it the other way round. An
  // installer needs both.
  installer("Install macOS Fake.app", "com.example.installer", 4096);
  installer("Example.app", "com.apple.InstallAssistant.Sonoma", 4096);

  scan::CategoryData d = apple_devices::scan(h.home(), apps);
  ASSERT_EQ(d.items.size(), 1u);
  const auto& item = d.items[0];
  EXPECT_EQ(item.category_name, "macOS Installers");
  EXPECT_EQ(item.reclaim, scan::Reclaim::Judgment);
  EXPECT_EQ(item.explanation, explanations::for_category("macOS Installers"));
  EXPECT_THAT(describe(item), ElementsAre("Install macOS Ventura", "Install macOS Sonoma"));
  EXPECT_EQ(item.path, ventura);
  EXPECT_EQ(item.sub_items[1].path, sonoma);
  EXPECT_EQ(item.sub_items[1].type, "directory");
  EXPECT_GT(item.sub_items[1].size, 8192u);
}

// A home with none of the searched folders gives an empty result of size zero.
TEST(AppleDevices, NothingFound) {
  support::FakeHome h;
  scan::CategoryData d = apple_devices::scan(h.home());
  EXPECT_THAT(d.items, IsEmpty());
  EXPECT_EQ(d.size, 0u);
}

}  // namespace
