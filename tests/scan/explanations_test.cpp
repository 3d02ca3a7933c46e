#include "scan/explanations.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/platform.h"
#include "platform/texts.h"
#include "scan/cache_tables.h"
#include "scan/catalogue.h"

namespace {

TEST(Explanations, EveryCatalogueNameHasOne) {
  const std::string home = "/Users/ann";
  std::vector<std::string> names;
  for (const auto& r : catalogue::system_junk_definitions(home)) names.push_back(r.name);
  for (const auto& r : catalogue::trash_locations(home)) names.push_back(r.name);
  for (const auto& r : catalogue::developer_definitions(home, false)) names.push_back(r.name);
  for (const auto& r : catalogue::ai_definitions(home)) names.push_back(r.name);
  using Table = std::vector<catalogue::CacheDefinition> (*)(const std::string&);
  for (Table t : {catalogue::ide_cache_definitions, catalogue::ai_app_cache_definitions,
                  catalogue::agent_log_definitions, catalogue::agent_recording_definitions,
                  catalogue::creative_cache_definitions, catalogue::app_cache_definitions,
                  catalogue::vm_image_definitions})
    for (const auto& r : t(home)) names.push_back(r.name);
  EXPECT_EQ(names.size(), 3u + 1 + 21 + 15 + 14 + 11 + 3 + 2 + 9 + 26 + 12);
  for (const auto& n : names) EXPECT_TRUE(explanations::for_category(n).has_value()) << n;
}

TEST(Explanations, EveryFinderNameHasOne) {
  for (const char* n : {
           "Photos Media Analysis Cache", "Oversized Editor History", "Uninstalled App Data",
           "Uninstalled App Caches", "Uninstalled App Containers", "Uninstalled App Storage",
           "Uninstalled App Saved State", "Uninstalled App Logs", "Orphaned Windsurf Data",
           "Orphaned Gradle Cache", "Orphaned Go Module Cache", "Orphaned Maven Repository",
           "Orphaned Conda Packages", "Orphaned Ollama Models", "Orphaned Editor Workspaces",
           "Unavailable Simulators", "Simulator Runtimes", "iPhone & iPad Backups", "iOS Update Files",
           "macOS Installers", "Docker Build Cache", "Unused Docker Images", catalogue::kOtherCacheFolders})
    EXPECT_TRUE(explanations::for_category(n).has_value()) << n;
}

TEST(Explanations, QuotedTextsStandExactly) {
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
    {"User Caches",
     "Temporary files apps keep so they open faster. Safe to remove — apps rebuild their caches "
     "automatically; first launches may be slightly slower."},
    {"User Logs",
     "Diagnostic logs written by your apps. Safe to remove — they only help with troubleshooting and are "
     "recreated as apps run."},
    {"System Logs",
     "Diagnostic logs written by macOS and background services. Safe to remove — new logs are written "
     "automatically."},
    {"User Trash",
     "Files you've already deleted, waiting in the Trash. Removing them frees the space permanently — make"
     " sure nothing here still matters."},
    {"Photos Media Analysis Cache",
     "Space macOS uses to analyse your photo library (faces, scenes, search). Tolva will not delete it. "
     "Quit Photos and leave your Mac on; macOS shrinks this cache over time."},
    {"Oversized Editor History",
     "This editor's chat and workspace history database has grown very large, which can make it slow or "
     "unresponsive. Tolva will not delete it, because it holds your history. To shrink it, run the "
     "editor's clear-history command, or delete old chats inside the editor."},
    {"Uninstalled App Data",
     "Settings and data left behind by apps that appear to be uninstalled. Review each item — only remove "
     "entries for apps you no longer use."},
    {"Uninstalled App Caches",
     "Cache folders left behind by apps that appear to be uninstalled. Safe to remove once you confirm the"
     " app is gone."},
    {"Uninstalled App Containers",
     "Sandboxed data containers left behind by apps that appear to be uninstalled. Review each item before"
     " removing."},
    {"Uninstalled App Storage",
     "Web storage left behind by apps that appear to be uninstalled. Safe to remove once you confirm the "
     "app is gone."},
    {"Uninstalled App Saved State",
     "Window-state snapshots left behind by apps that appear to be uninstalled. Safe to remove."},
    {"Uninstalled App Logs",
     "Log files left behind by apps that appear to be uninstalled. Safe to remove."},
    {"Orphaned Windsurf Data",
     "Data Windsurf keeps in your home folder, but the `windsurf` command was not found on the search "
     "path. Besides indexes it holds your Cascade conversations, memories, global rules and settings, "
     "which nothing brings back — review before removing."},
    {"Orphaned Gradle Cache",
     "Gradle's downloaded dependencies, but the `gradle` command was not found on the search path. A "
     "project that builds with its own wrapper (`gradlew`) still uses them: its next build downloads "
     "them again, the wrapper's Gradle included."},
    {"Orphaned Go Module Cache",
     "Downloaded Go modules, but the `go` command was not found on the search path. If Go is still "
     "used here, its next build downloads the modules again; your source code is not touched."},
    {"Orphaned Maven Repository",
     "Java dependencies Maven downloaded, but the `mvn` command was not found on the search path. "
     "Downloads come back with the next build; artifacts you installed yourself (`mvn install`) or "
     "added by hand do not — review before removing."},
    {"Orphaned Conda Packages",
     "Cached conda packages, but the `conda` command was not found on the search path. Safe to remove "
     "— if conda is still used here, it downloads the packages again when it needs them."},
    {"Orphaned Ollama Models",
     "AI models Ollama downloaded, but the `ollama` command was not found on the search path. "
     "Downloaded models can be pulled again, often many GB; models you made yourself with `ollama "
     "create` exist only here."},
    {"Orphaned Editor Workspaces",
     "Settings and chat history your editor kept for project folders that no longer exist on this "
     "computer. Only that project's history is lost. Folders on drives that are not plugged in are left "
     "alone."},
    {"Orphaned iOS Simulators",
     "Simulator device bundles left behind by Xcode, which is no longer installed on this Mac. Safe to "
     "remove — without Xcode these can never be launched, so nothing can use them."},
    {"Unavailable Simulators",
     "Simulators whose iOS version is no longer installed, so Xcode can't start them. Safe to remove. Your"
     " working simulators are not touched."},
    {"Simulator Runtimes",
     "Downloaded simulator versions of iOS, watchOS, tvOS and visionOS, several GB each. Safe to remove "
     "ones you no longer test on. Xcode downloads a runtime again from Settings > Components if you need "
     "it."},
    {"iPhone & iPad Backups",
     "Backups Finder made of your iPhone or iPad, often several GB each. The newest backup of each device "
     "is marked so you can keep it. Older ones are usually safe to remove if that device is backed up "
     "somewhere newer, such as iCloud. Removed backups go to the Trash."},
    {"iOS Update Files",
     "iOS and iPadOS installer files Finder downloaded to update a device. Safe to remove once the device "
     "is updated. Finder downloads a new one the next time an update needs it."},
    {"macOS Installers",
     "Full macOS installer apps, usually 12 GB or more. Safe to remove unless you plan to install that "
     "macOS version on this or another Mac. You can download it again from the App Store. Removed "
     "installers go to the Trash."},
    {"Docker Build Cache",
     "Layers Docker saved from earlier image builds to make rebuilds faster. Safe to remove. Your images, "
     "containers and volumes are kept; the next build of each image is slower. On Windows the space stays "
     "inside Docker's virtual disk until that disk is compacted."},
    {"Unused Docker Images",
     "Untagged images left behind when you rebuilt an image under the same name. Nothing uses them. Safe "
     "to remove; tagged images, containers and volumes are kept."},
    {"Arc Recovery Dumps",
     "Data the browser could not recover after a crash or forced quit, set aside in `lost` folders. The "
     "browser rebuilt these databases without it, so this may be the last copy of what it dropped, such as "
     "an extension's saved data — review before removing."},
    {"Go Module Cache",
     "Go modules downloaded for your projects. Safe to remove — `go build` re-downloads what it needs; "
     "your source code is not touched. (Go marks these read-only, so removal may need elevated "
     "permissions.)"},
    {"Xcode Archives",
     "Archived builds of your apps, each containing the debug symbols needed to read crash reports from "
     "released versions. Safe to remove only if you no longer need to symbolicate crashes for those "
     "builds."},
    {"Android Emulator Images",
     "Virtual device images for the Android emulator. Each one is a full virtual phone, including any apps"
     " and data you set up inside it — that state is lost. The devices themselves can be recreated in "
     "Android Studio."},
    {"Hugging Face Hub Cache",
     "AI models and datasets downloaded from Hugging Face. Safe to delete, but large models take time and "
     "bandwidth to re-download. Keep them if you use them regularly."},
    {"Docker Desktop Disk Image",
     "Docker's virtual disk, holding every image, container, and volume you've built or pulled. Removing "
     "it is a full Docker reset: images are re-pulled and rebuilt, and any data in unbacked-up volumes is "
     "lost."},
    {"Cursor",
     "Cursor's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
  };
  // The catalogue's own texts, as macOS shows them.
  const platform::Texts in_force = platform::services().texts;
  platform::services().texts = platform::macos_texts();
  for (const auto& c : cases) EXPECT_EQ(explanations::for_category(c.key), c.text) << c.key;
  platform::services().texts = in_force;
}

// Go leaves its module cache read-only for its owner: on Linux removing it
// takes the user's own write permission, no one else's rights.
TEST(Explanations, TheGoModuleCacheSaysWhatRemovingItTakesHere) {
  const platform::Texts in_force = platform::services().texts;
  platform::services().texts = platform::linux_texts();
  const std::string linux_text = explanations::for_category("Go Module Cache").value_or("");
  platform::services().texts = in_force;
  EXPECT_EQ(linux_text.find("elevated"), std::string::npos) << linux_text;
  EXPECT_NE(linux_text.find("no administrator rights"), std::string::npos) << linux_text;
  EXPECT_NE(linux_text.find("read-only"), std::string::npos) << linux_text;
}

TEST(Explanations, SharedGroupsGiveOneText) {
  const std::vector<std::vector<std::string>> groups = {
      {"Arc Recovery Dumps", "Edge Recovery Dumps", "Brave Recovery Dumps", "Opera Recovery Dumps",
       "Chrome Recovery Dumps", "Vivaldi Recovery Dumps", "Chromium Recovery Dumps", "Chrome Canary Recovery Dumps"},
      {"Uninstalled App Data", "Uninstalled App Data (Local)", "Uninstalled App Data (Roaming)"},
      {"Electron Cache", "Electron Builder Cache"},
      {"Pip Cache", "Pip Cache (Unix)", "Pip Cache (macOS)"},
      {"Anaconda Cache", "Miniconda Cache", "Conda Package Cache"},
      {"Cargo Registry Src", "Cargo Registry Cache"},
      {"Antigravity", "Antigravity IDE"},
      {"Trae", "Trae CN"},
      {"ChatGPT Desktop", "ChatGPT Helper Cache"},
      {"Warp Terminal", "Warp Terminal Cache"},
      {"Antigravity Backup Recordings", "Antigravity Browser Recordings"},
      {"Affinity Photo Cache", "Affinity Photo 2 Cache", "Affinity Designer Cache", "Affinity Publisher Cache",
       "Affinity Designer 2 Cache", "Affinity Publisher 2 Cache"},
      {"Spotify Cache", "Spotify Storage", "Spotify Persistent Cache"},
      {"Zoom", "Zoom Cache"},
      {"OneDrive Logs", "OneDrive Cache"},
      {"Mail Downloads", "Mail Downloads (Legacy)"},
  };
  std::set<std::string> group_texts;
  for (const auto& g : groups) {
    auto first = explanations::for_category(g[0]);
    ASSERT_TRUE(first.has_value()) << g[0];
    for (const auto& k : g) EXPECT_EQ(explanations::for_category(k), first) << k;
    group_texts.insert(*first);
  }
  EXPECT_EQ(group_texts.size(), groups.size());  // distinct groups keep distinct texts
}

TEST(Explanations, LookupIsExact) {
  EXPECT_TRUE(explanations::for_category("User Caches").has_value());
  for (const char* n : {"user caches", "User Caches ", " User Caches", "User Cache", "User Caches\n", "",
                        "stable-aarch64-apple-darwin", "Go", "Antigravity Browser Recordings!"})
    EXPECT_EQ(explanations::for_category(n), std::nullopt) << '"' << n << '"';
  EXPECT_EQ(explanations::text_for("nothing here"), nullptr);
  EXPECT_STREQ(explanations::text_for("Kiro"), explanations::for_category("Kiro")->c_str());
}

// The table's own limits: 165 keys of 4 to 30 bytes, 135 texts of 76 to 261
// bytes, plain ASCII apart from the em dash.
TEST(Explanations, TableKeepsItsShape) {
  auto keys = explanations::all_keys();
  EXPECT_EQ(keys.size(), 165u);
  EXPECT_EQ(explanations::key_count(), 165u);
  EXPECT_EQ(explanations::text_count(), 135u);
  std::set<std::string_view> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  std::set<std::string> texts;
  for (std::string_view k : keys) {
    EXPECT_GE(k.size(), 4u) << k;
    EXPECT_LE(k.size(), 30u) << k;
    auto t = explanations::for_category(k);
    ASSERT_TRUE(t.has_value()) << k;
    texts.insert(*t);
    EXPECT_GE(t->size(), 76u) << k;
    EXPECT_LE(t->size(), 261u) << k;
    std::string rest = *t;
    for (size_t p; (p = rest.find("\xE2\x80\x94")) != std::string::npos;) rest.erase(p, 3);
    for (unsigned char c : rest) EXPECT_LT(c, 0x80u) << k;
  }
  EXPECT_EQ(texts.size(), 135u);
}

}  // namespace
