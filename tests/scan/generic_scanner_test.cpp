#include "scan/generic_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "scan/cache_tables.h"
#include "scan/explanations.h"
#include "support/fixture.h"

namespace {

using catalogue::CacheDefinition;
using catalogue::CacheScanMode;
using scan::Reclaim;

scan::ScanState make_state() { return scan::ScanState(std::make_shared<scan::ScanControl>(), "scan-progress"); }

scan::CategoryData scan_rows(const std::vector<CacheDefinition>& rows, Reclaim reclaim = Reclaim::Free,
                             bool skip = false) {
  auto state = make_state();
  return scan::scan_cache_definitions(rows, reclaim, state, skip);
}

std::vector<std::string> names_of(const std::vector<scan::SubItem>& parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.push_back(p.name);
  return out;
}

TEST(GenericScanner, PartsHoldingOutSplitTheFoldersOnTheWayToAHeldPath) {
  support::FakeHome h;
  const std::string dir = h.dir("Library/Caches");
  h.file_of_size(dir + "/JetBrains/IntelliJIdea2024.1/LocalHistory/changes", 65536);
  h.file_of_size(dir + "/JetBrains/IntelliJIdea2024.1/caches/content.dat", 8192);
  h.file_of_size(dir + "/JetBrains/IntelliJIdea2024.1/port.lock", 4096);
  h.file_of_size(dir + "/JetBrains/PyCharm2024.1/index/x", 12288);  // no local history: one part
  h.file_of_size(dir + "/Google/AndroidStudio2024.1/LocalHistory/changes", 65536);
  h.file_of_size(dir + "/Google/Chrome/Default/Cache/data", 16384);
  h.file_of_size(dir + "/ms-playwright/chromium/chrome", 65536);
  h.file_of_size(dir + "/com.example.app/Cache.db", 20480);
  h.file_of_size(dir + "/top.db", 4096);
  h.file_of_size(h.path("elsewhere/LocalHistory/x"), 4096);
  h.symlink(dir + "/Linked", h.path("elsewhere"));  // never searched: links are not followed

  auto state = make_state();
  const std::vector<std::string> held = {"JetBrains/*/LocalHistory", "Google/AndroidStudio*/LocalHistory",
                                         "ms-playwright", "Linked/LocalHistory", "Missing/x", "../Caches"};
  scan::SizeAndItems got = scan::parts_holding_out(dir, held, state, false);
  std::vector<std::pair<std::string, uint64_t>> parts;
  for (const auto& p : got.items) parts.push_back({p.name, p.size});
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, uint64_t>>{
                       {"com.example.app", 20480},
                       {"Google/Chrome", 16384},
                       {"JetBrains/PyCharm2024.1", 12288},
                       {"JetBrains/IntelliJIdea2024.1/caches", 8192},
                       {"JetBrains/IntelliJIdea2024.1/port.lock", 4096},
                       {"top.db", 4096},
                   }));
  EXPECT_EQ(got.items[3].path, dir + "/JetBrains/IntelliJIdea2024.1/caches");
  EXPECT_EQ(got.items[3].type, "directory");
  EXPECT_EQ(got.items[4].type, "file");
  EXPECT_EQ(got.total, 20480u + 16384 + 12288 + 8192 + 4096 + 4096);

  // Nothing held out: the plain listing.
  auto plain = scan::get_directory_size_and_items(dir, state, false);
  for (const auto& none : {std::vector<std::string>{}, std::vector<std::string>{"Missing/LocalHistory"}}) {
    auto same = scan::parts_holding_out(dir, none, state, false);
    EXPECT_EQ(names_of(same.items), names_of(plain.items));
    EXPECT_EQ(same.total, plain.total);
  }
}

TEST(GenericScanner, WholeFolderRowsHoldOutTheirPathsAndRowsMayCarryTheirOwnReclaim) {
  support::FakeHome h;
  const std::string jb = h.dir("Library/Caches/JetBrains");
  h.file_of_size(jb + "/IntelliJIdea2024.1/LocalHistory/changes", 65536);
  h.file_of_size(jb + "/IntelliJIdea2024.1/caches/content.dat", 8192);
  const std::string mail = h.file_of_size("Mail Downloads/ABC/contract.pdf", 4096);
  static constexpr const char* kHeld[] = {"*/LocalHistory"};
  auto data = scan_rows({{"JetBrains IDE Caches", jb, CacheScanMode::whole_folder_holding_out(kHeld)},
                         {"Mail Downloads", h.path("Mail Downloads"), CacheScanMode::whole_folder(),
                          Reclaim::Judgment}},
                        Reclaim::Free);
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(names_of(data.items[0].sub_items), std::vector<std::string>{"IntelliJIdea2024.1/caches"});
  EXPECT_EQ(data.items[0].size, 8192u);
  EXPECT_EQ(data.items[0].reclaim, Reclaim::Free);
  EXPECT_EQ(data.items[1].reclaim, Reclaim::Judgment);
  EXPECT_EQ(data.size, 8192u + 4096);
}

TEST(GenericScanner, KnownCacheFoldersMeasuresOnlyKnownChildFolders) {
  support::FakeHome h;
  const std::string app = h.dir("Library/Application Support/Cursor");
  h.file_of_size(app + "/Cache/data_1", 8192);
  h.file_of_size(app + "/logs/main.log", 4096);
  h.file_of_size(app + "/Service Worker/CacheStorage/abc/0", 12288);
  h.file_of_size(app + "/Service Worker/ScriptCache/js", 4096);  // never measured
  h.file_of_size(app + "/cache/lower", 4096);                    // case differs
  h.file_of_size(app + "/Logs/upper", 4096);                     // case differs
  h.file_of_size(app + "/Crashpad", 4096);                       // a file, not a folder
  h.file_of_size(app + "/User/History/Cache/deep", 4096);        // below the children: not searched
  h.file_of_size(h.path("elsewhere/blob"), 4096);
  h.symlink(app + "/GPUCache", h.path("elsewhere"));  // a link, not a folder
  h.dir(app + "/Code Cache");                          // known but empty: no part

  auto data = scan_rows({{"Cursor", app, CacheScanMode::known_cache_folders()}});
  ASSERT_EQ(data.items.size(), 1u);
  const auto& item = data.items[0];
  EXPECT_EQ(item.category_name, "Cursor");
  EXPECT_EQ(item.path, app);
  EXPECT_EQ(item.size, 12288u + 8192 + 4096);
  EXPECT_EQ(data.size, item.size);
  EXPECT_EQ(names_of(item.sub_items), (std::vector<std::string>{"Service Worker/CacheStorage", "Cache", "logs"}));
  EXPECT_EQ(item.sub_items[0].path, app + "/Service Worker/CacheStorage");
  EXPECT_EQ(item.sub_items[0].type, "directory");
  EXPECT_EQ(item.sub_items[0].size, 12288u);
  EXPECT_EQ(item.explanation, explanations::for_category("Cursor"));
}

TEST(GenericScanner, ServiceWorkerWithoutCacheStorageGivesNothing) {
  support::FakeHome h;
  const std::string app = h.dir("Library/Application Support/Slack");
  h.file_of_size(app + "/Service Worker/ScriptCache/js", 4096);
  h.file_of_size(app + "/Preferences", 4096);
  EXPECT_TRUE(scan_rows({{"Slack", app, CacheScanMode::known_cache_folders()}}).items.empty());
}

TEST(GenericScanner, WholeFolderListsChildrenAndTakesTheTotal) {
  support::FakeHome h;
  const std::string dir = h.path(".claude/debug");
  h.file_of_size(dir + "/a.txt", 4096);
  h.file_of_size(dir + "/sessions/b.txt", 8192);
  h.file(dir + "/empty.txt");
  const std::string empty = h.path(".codex/cache");
  h.file(empty + "/only-empty");

  auto data = scan_rows({{"Claude Code Debug Logs", dir, CacheScanMode::whole_folder()},
                         {"Codex Cache", empty, CacheScanMode::whole_folder()}});
  ASSERT_EQ(data.items.size(), 1u);
  const auto& item = data.items[0];
  EXPECT_EQ(item.size, 12288u);
  // Regular files are listed even at size 0 by the folder listing.
  EXPECT_EQ(names_of(item.sub_items), (std::vector<std::string>{"sessions", "a.txt", "empty.txt"}));
}

TEST(GenericScanner, SinglePathIsOnePart) {
  support::FakeHome h;
  const std::string file = h.file_of_size("Library/Containers/com.docker.docker/Data/vms/Docker.raw", 16384);
  const std::string dir = h.path(".orbstack");
  h.file_of_size(dir + "/data/img", 8192);
  auto data = scan_rows({{"Docker Desktop Disk Image", file, CacheScanMode::single_path()},
                         {"OrbStack Data", dir, CacheScanMode::single_path()},
                         {"Zed Editor Cache", h.path("Library/Caches/dev.zed.Zed"), CacheScanMode::single_path()}});
  ASSERT_EQ(data.items.size(), 2u);
  ASSERT_EQ(data.items[0].sub_items.size(), 1u);
  EXPECT_EQ(data.items[0].sub_items[0].name, "Docker.raw");
  EXPECT_EQ(data.items[0].sub_items[0].type, "file");
  EXPECT_EQ(data.items[0].size, 16384u);
  ASSERT_EQ(data.items[1].sub_items.size(), 1u);
  EXPECT_EQ(data.items[1].sub_items[0].name, ".orbstack");
  EXPECT_EQ(data.items[1].sub_items[0].type, "directory");
  EXPECT_EQ(data.size, 16384u + 8192);
}

TEST(GenericScanner, NamedSubpathsNamesPartsByTheListAndKeepsRowsApart) {
  support::FakeHome h;
  const std::string adobe = h.dir("Library/Application Support/Adobe");
  h.file_of_size(adobe + "/Common/Media Cache/a.cfa", 4096);
  h.file_of_size(adobe + "/CameraRaw/Cache/b.dat", 4096);
  h.file_of_size(adobe + "/Sonar/log", 8192);
  h.file_of_size(adobe + "/Other/keep", 65536);  // in no list

  auto rows = catalogue::creative_cache_definitions(h.home());
  rows.resize(3);  // the two Adobe rows and Autodesk (missing)
  auto data = scan_rows(rows);
  ASSERT_EQ(data.items.size(), 2u);
  const auto& media = data.items[0];
  EXPECT_EQ(media.category_name, "Adobe Media Cache");
  // Equal sizes keep list order.
  EXPECT_EQ(names_of(media.sub_items), (std::vector<std::string>{"Common/Media Cache", "CameraRaw/Cache"}));
  EXPECT_EQ(media.sub_items[0].path, adobe + "/Common/Media Cache");
  EXPECT_EQ(media.size, 8192u);
  const auto& logs = data.items[1];
  EXPECT_EQ(logs.category_name, "Adobe Diagnostic Logs");
  EXPECT_EQ(names_of(logs.sub_items), (std::vector<std::string>{"Sonar"}));
  EXPECT_EQ(data.size, 16384u);
}

TEST(GenericScanner, NamedSubpathsWithSlashesInTheList) {
  support::FakeHome h;
  const std::string chrome = h.dir("Library/Application Support/Google/Chrome");
  h.file_of_size(chrome + "/Default/Service Worker/CacheStorage/x", 4096);
  h.file_of_size(chrome + "/GrShaderCache/y", 8192);
  h.file_of_size(chrome + "/Default/Cookies", 4096);  // not a cache part
  auto data = scan_rows({{"Google Chrome", chrome, CacheScanMode::named_subpaths(catalogue::kBrowserCacheParts)}});
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(names_of(data.items[0].sub_items),
            (std::vector<std::string>{"GrShaderCache", "Default/Service Worker/CacheStorage"}));
}

TEST(GenericScanner, LostFoldersAreNamedAfterTheirParent) {
  support::FakeHome h;
  const std::string profile = h.dir("Library/Application Support/Google/Chrome");
  h.file_of_size(profile + "/Default/IndexedDB/lost/000003.log", 8192);
  h.file_of_size(profile + "/Default/Local Storage/leveldb/lost/000005.ldb", 4096);
  h.file_of_size(profile + "/Default-2/IndexedDB/lost/x", 4096);
  h.file_of_size(profile + "/Default/Sync Data/a/b/lost/x", 4096);     // three levels below the store
  h.file_of_size(profile + "/Default/Sync Data/a/b/c/lost/x", 4096);   // four: not found
  h.file_of_size(profile + "/a/b/c/IndexedDB/lost/x", 4096);            // store four levels down: not found
  h.file_of_size(profile + "/lost/x", 4096);                            // not under a store
  h.file_of_size(profile + "/Default/IndexedDB/lost/lost/y", 4096);     // inside a lost folder: part of it
  h.file_of_size(profile + "/Default/GPUCache/z", 65536);               // the cache row's business
  h.file_of_size(h.path("outside/IndexedDB/lost/x"), 4096);
  h.symlink(profile + "/Linked", h.path("outside"));  // links to folders are followed

  auto data = scan_rows({{"Chrome Recovery Dumps", profile, CacheScanMode::lost_folders()}});
  ASSERT_EQ(data.items.size(), 1u);
  const auto& item = data.items[0];
  // Largest first; equal sizes in path order, component by component
  // ("Default" before "Default-2" although "-" sorts before "/").
  EXPECT_EQ(names_of(item.sub_items),
            (std::vector<std::string>{"Default / IndexedDB", "Default / Local Storage / leveldb",
                                      "Default / Sync Data / a / b", "Default-2 / IndexedDB", "Linked / IndexedDB"}));
  EXPECT_EQ(item.sub_items[0].size, 12288u);
  EXPECT_EQ(item.sub_items[0].path, profile + "/Default/IndexedDB/lost");
  EXPECT_EQ(item.size, 12288u + 4 * 4096);
}

TEST(GenericScanner, LostFoldersOnAFileOrAMissingPathGiveNothing) {
  support::FakeHome h;
  const std::string file = h.file_of_size("Library/Application Support/Vivaldi", 4096);
  auto data = scan_rows({{"Vivaldi Recovery Dumps", file, CacheScanMode::lost_folders()},
                         {"Opera Recovery Dumps", h.path("nope"), CacheScanMode::lost_folders()}});
  EXPECT_TRUE(data.items.empty());
  EXPECT_EQ(data.size, 0u);
}

TEST(GenericScanner, MissingRowsGiveNoItemInEveryMode) {
  support::FakeHome h;
  const std::string missing = h.path("missing");
  auto data = scan_rows({{"Cursor", missing, CacheScanMode::known_cache_folders()},
                         {"Codex Cache", missing, CacheScanMode::whole_folder()},
                         {"Zoom Cache", missing, CacheScanMode::single_path()},
                         {"Spotify Persistent Cache", missing, CacheScanMode::named_subpaths(catalogue::kSpotifyParts)},
                         {"Arc Recovery Dumps", missing, CacheScanMode::lost_folders()}});
  EXPECT_TRUE(data.items.empty());
  EXPECT_EQ(data.size, 0u);
}

TEST(GenericScanner, ItemsKeepRowOrderAndTakeTheGivenReclaim) {
  support::FakeHome h;
  h.file_of_size(".lima/default/diffdisk", 4096);
  h.file_of_size(".colima/default/disk", 65536);
  h.file_of_size("Library/Application Support/Claude/vm_bundles/a.img", 16384);
  auto data = scan_rows(catalogue::vm_image_definitions(h.home()), Reclaim::Costly);
  ASSERT_EQ(data.items.size(), 3u);
  EXPECT_EQ(data.items[0].category_name, "Claude Sandbox VM");
  EXPECT_EQ(data.items[1].category_name, "Colima VMs");
  EXPECT_EQ(data.items[2].category_name, "Lima VMs");
  for (const auto& i : data.items) {
    EXPECT_EQ(i.reclaim, Reclaim::Costly);
    EXPECT_TRUE(i.explanation.has_value());
  }
  EXPECT_EQ(data.size, 4096u + 65536 + 16384);
}

TEST(GenericScanner, SkipFlagReachesTheWalks) {
  support::FakeHome h;
  const std::string dir = h.path(".codex/cache");
  h.file_of_size(dir + "/a", 4096);
  h.file_of_size(dir + "/pkg/node_modules/m/index.js", 8192);
  const std::vector<CacheDefinition> rows = {{"Codex Cache", dir, CacheScanMode::whole_folder()}};
  EXPECT_EQ(scan_rows(rows, Reclaim::Free, false).size, 12288u);
  EXPECT_EQ(scan_rows(rows, Reclaim::Free, true).size, 4096u);
}

TEST(GenericScanner, CancelledScanYieldsNothing) {
  support::FakeHome h;
  const std::string app = h.dir("Library/Application Support/Cursor");
  h.file_of_size(app + "/Cache/data", 8192);
  const std::string chrome = h.dir("Library/Application Support/Google/Chrome");
  h.file_of_size(chrome + "/Default/IndexedDB/lost/x", 4096);
  auto state = make_state();
  state.control->cancel_requested = true;
  auto data = scan::scan_cache_definitions({{"Cursor", app, CacheScanMode::known_cache_folders()},
                                            {"Chrome Recovery Dumps", chrome, CacheScanMode::lost_folders()},
                                            {"Codex Cache", app, CacheScanMode::whole_folder()}},
                                           Reclaim::Free, state, false);
  EXPECT_TRUE(data.items.empty());
  EXPECT_EQ(data.size, 0u);
}

TEST(GenericScanner, WalkForStoresDepthLimits) {
  support::FakeHome h;
  const std::string root = h.dir("profile");
  h.dir(root + "/IndexedDB/lost");              // store one level down
  h.dir(root + "/a/b/Session Storage/lost");    // three levels down
  h.dir(root + "/a/b/c/Session Storage/lost");  // four: not found
  h.dir(root + "/IndexedDB/x/y/lost");          // three below the store
  h.dir(root + "/IndexedDB/x/y/z/lost");        // four: not found
  h.dir(root + "/IndexedDB/Local Storage/lost");  // a store inside a store is only searched for "lost"
  std::vector<std::string> found;
  scan::walk_for_stores(root, 0, found);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{root + "/IndexedDB/Local Storage/lost", root + "/IndexedDB/lost",
                                             root + "/IndexedDB/x/y/lost", root + "/a/b/Session Storage/lost"}));
}

}  // namespace
