#include "scan/catalogue.h"

#include <gtest/gtest.h>

#include <memory>

#include "scan/explanations.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using scan::Reclaim;

scan::ScanState make_state() { return scan::ScanState(std::make_shared<scan::ScanControl>(), "scan-progress"); }

struct Row {
  const char* name;
  const char* rel;  // joined onto the home folder
  Reclaim reclaim;
};

void expect_rows(const std::vector<catalogue::ReclaimDefinition>& got, const std::vector<Row>& want,
                 const std::string& home) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(got[i].path, home + "/" + want[i].rel) << want[i].name;
    EXPECT_EQ(got[i].reclaim, want[i].reclaim) << want[i].name;
  }
}

TEST(Catalogue, SystemJunkAndTrashRows) {
  for (std::string home : {"/Users/ann", "/Users/ann/"}) {  // a trailing slash changes nothing
    auto junk = catalogue::system_junk_definitions(home);
    ASSERT_EQ(junk.size(), 3u);
    EXPECT_EQ(junk[0].name, "User Caches");
    EXPECT_EQ(junk[0].path, "/Users/ann/Library/Caches");
    EXPECT_EQ(junk[1].name, "User Logs");
    EXPECT_EQ(junk[1].path, "/Users/ann/Library/Logs");
    EXPECT_EQ(junk[2].name, "System Logs");
    EXPECT_EQ(junk[2].path, "/Library/Logs");
    auto trash = catalogue::trash_locations(home);
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0].name, "User Trash");
    EXPECT_EQ(trash[0].path, "/Users/ann/.local/share/Trash/files");
  }
}

TEST(Catalogue, UserCachesHoldOutLocalHistoryAndWhatOtherRowsRateOtherThanFree) {
  support::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  auto junk = catalogue::system_junk_definitions("/Users/ann");
  // "Playwright Browsers" is costly; the free rows inside the caches folder
  // (Homebrew, pip, JetBrains...) stay part of it. Poetry's virtual
  // environments, LM Studio's models, Evolution's offline mail,
  // KeePassXC's state, Xfce's saved sessions, rclone's files waiting for
  // upload, Deno's script storage and renv's package installations are no
  // caches, wherever the cache folder is.
  const std::vector<std::string> kept = {"JetBrains/*/LocalHistory", "Google/AndroidStudio*/LocalHistory",
                                         "*/LocalHistory",           "pypoetry/virtualenvs",
                                         "lm-studio/models",         "evolution/mail",
                                         "keepassxc",                "sessions",
                                         "rclone/vfs",               "rclone/vfsMeta",
                                         "deno/location_data",       "R/renv",
                                         "org.R-project.R/R/renv"};
  std::vector<std::string> want = kept;
  want.push_back("ms-playwright");
  EXPECT_EQ(junk[0].held_out, want);
  EXPECT_EQ(catalogue::user_caches_held_out("/Users/ann/"), want);
  EXPECT_TRUE(junk[1].held_out.empty());
  EXPECT_TRUE(junk[2].held_out.empty());

  // The XDG cache folder holds out, by the same rule, the rows it holds
  // that are not free: the model stores and browser downloads named by
  // their ~/.cache paths, and Playwright's browsers where Linux keeps them.
  want = kept;
  for (const char* costly : {"puppeteer", "ms-playwright", "huggingface", "torch", "whisper"}) want.push_back(costly);
  EXPECT_EQ(catalogue::user_caches_held_out("/home/ann", "/home/ann/.cache"), want);
  const auto linux_junk = catalogue::read_where_kept("/home/ann", catalogue::system_junk_definitions("/home/ann"));
  ASSERT_EQ(linux_junk.size(), 4u);
  EXPECT_EQ(linux_junk[1].name, "User Caches");
  EXPECT_EQ(linux_junk[1].path, "/home/ann/.cache");
  EXPECT_EQ(linux_junk[1].held_out, want);
}

TEST(Catalogue, DeveloperRowsWithAndWithoutXcode) {
  support::ScopedEnv a("ANDROID_HOME", std::nullopt), b("ANDROID_SDK_ROOT", std::nullopt);
  const std::string home = "/Users/ann";
  std::vector<Row> want = {
      {"Xcode Derived Data", "Library/Developer/Xcode/DerivedData", Reclaim::Free},
      {"Xcode iOS Device Support", "Library/Developer/Xcode/iOS DeviceSupport", Reclaim::Costly},
      {"iOS Simulator Caches", "Library/Developer/CoreSimulator/Caches", Reclaim::Free},
      {"CocoaPods Cache", "Library/Caches/CocoaPods", Reclaim::Free},
      {"Homebrew Cache", "Library/Caches/Homebrew", Reclaim::Free},
      {"npm Cache", ".npm", Reclaim::Free},
      {"Yarn Cache", "Library/Caches/Yarn", Reclaim::Free},
      {"pnpm Store", "Library/pnpm/store", Reclaim::Costly},
      {"Gradle Caches", ".gradle/caches", Reclaim::Costly},
      {"Go Module Cache", "go/pkg/mod", Reclaim::Costly},
      {"Maven Repository", ".m2/repository", Reclaim::Costly},
      {"Puppeteer Browsers", ".cache/puppeteer", Reclaim::Costly},
      {"Playwright Browsers", "Library/Caches/ms-playwright", Reclaim::Costly},
      {"Electron Cache", "Library/Caches/electron", Reclaim::Free},
      {"Electron Builder Cache", "Library/Caches/electron-builder", Reclaim::Free},
      {"Dart & Flutter Pub Cache", ".pub-cache", Reclaim::Costly},
      {"pre-commit Environments", ".cache/pre-commit", Reclaim::Free},
      {"Android Emulator Images", ".android/avd", Reclaim::Judgment},
      {"Android SDK System Images", "Library/Android/sdk/system-images", Reclaim::Costly},
      {"Xcode Archives", "Library/Developer/Xcode/Archives", Reclaim::Judgment},
  };
  expect_rows(catalogue::developer_definitions(home, true), want, home);
  want.push_back({"Orphaned iOS Simulators", "Library/Developer/CoreSimulator/Devices", Reclaim::Costly});
  expect_rows(catalogue::developer_definitions(home, false), want, home);
}

TEST(Catalogue, AiRows) {
  const std::string home = "/Users/ann";
  expect_rows(catalogue::ai_definitions(home),
              {
                  {"Hugging Face Hub Cache", ".cache/huggingface", Reclaim::Costly},
                  {"Ollama Models", ".ollama/models", Reclaim::Costly},
                  {"Pip Cache (macOS)", "Library/Caches/pip", Reclaim::Free},
                  {"Pip Cache (Unix)", ".cache/pip", Reclaim::Free},
                  {"uv Cache", ".cache/uv", Reclaim::Free},
                  {"Conda Package Cache", ".conda/pkgs", Reclaim::Free},
                  {"Miniconda Cache", "miniconda3/pkgs", Reclaim::Free},
                  {"Anaconda Cache", "anaconda3/pkgs", Reclaim::Free},
                  {"Cargo Registry Cache", ".cargo/registry/cache", Reclaim::Free},
                  {"Cargo Registry Src", ".cargo/registry/src", Reclaim::Free},
                  {"Cargo Git Cache", ".cargo/git", Reclaim::Free},
                  {"PyTorch Hub Models", ".cache/torch", Reclaim::Costly},
                  {"Whisper Models", ".cache/whisper", Reclaim::Costly},
                  {"Draw Things Models", "Library/Containers/com.liuliu.draw-things/Data/Documents/Models",
                   Reclaim::Costly},
                  {"Jan Models", "Library/Application Support/Jan/data/llamacpp/models", Reclaim::Costly},
              },
              home);
}

TEST(Catalogue, EditorTableOrder) {
  const std::vector<std::string> want = {"Cursor", "Code",    "Code - Insiders", "VSCodium", "Windsurf",
                                         "Antigravity", "Antigravity IDE", "Trae", "Trae CN", "Kiro",
                                         "Sublime Text"};
  ASSERT_EQ(catalogue::EDITORS.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(catalogue::EDITORS[i], want[i]);
}

TEST(Catalogue, AndroidSdkFolderRule) {
  using Env = std::optional<std::string>;
  struct Case {
    Env android_home, sdk_root;
    std::string want;  // the row path
  } cases[] = {
      {std::nullopt, std::nullopt, "/Users/ann/Library/Android/sdk/system-images"},
      {"/opt/sdk", "/other", "/opt/sdk/system-images"},
      {"", "/other", "/other/system-images"},
      {" \t\n", "/other", "/other/system-images"},                       // blank: the next variable
      {"\xE3\x80\x80\xC2\xA0", "/other", "/other/system-images"},        // Unicode white space is blank too
      {"/opt/\xFF", "/other", "/other/system-images"},                   // not valid UTF-8
      {" /opt/sdk ", std::nullopt, " /opt/sdk /system-images"},          // used untrimmed
      {std::nullopt, "/root/sdk", "/root/sdk/system-images"},
      {std::nullopt, "  ", "/Users/ann/Library/Android/sdk/system-images"},
      {"relative/sdk", std::nullopt, "relative/sdk/system-images"},      // not made absolute
  };
  for (const auto& c : cases) {
    support::ScopedEnv a("ANDROID_HOME", c.android_home), b("ANDROID_SDK_ROOT", c.sdk_root);
    auto rows = catalogue::developer_definitions("/Users/ann", true);
    ASSERT_EQ(rows[18].name, "Android SDK System Images");
    EXPECT_EQ(rows[18].path, c.want) << c.android_home.value_or("<unset>") << " / "
                                      << c.sdk_root.value_or("<unset>");
  }
}

TEST(Catalogue, CargoTargetDirUsesTheSameRule) {
  {
    support::ScopedEnv e("CARGO_TARGET_DIR", std::nullopt);
    EXPECT_EQ(catalogue::cargo_target_dir(), std::nullopt);
  }
  {
    support::ScopedEnv e("CARGO_TARGET_DIR", "   ");
    EXPECT_EQ(catalogue::cargo_target_dir(), std::nullopt);
  }
  {
    support::ScopedEnv e("CARGO_TARGET_DIR", " /shared/target");
    EXPECT_EQ(catalogue::cargo_target_dir(), " /shared/target");
  }
}

TEST(CatalogueRowItems, SizeEachRowAndKeepRowOrder) {
  support::FakeHome h;
  support::ScopedEnv a("ANDROID_HOME", std::nullopt), b("ANDROID_SDK_ROOT", std::nullopt);
  h.file_of_size("Library/Developer/Xcode/DerivedData/App-abc/Build/obj.o", 4096);
  h.file_of_size(".npm/_cacache/big", 65536);
  h.file_of_size(".npm/_cacache/small", 8192);
  h.file_of_size(".npm/index.json", 12288);
  h.file(".gradle/caches/empty.lock");  // only empty files: no item
  h.dir("go/pkg/mod");                   // empty folder: no item
  h.file_of_size(".android/avd/Pixel.avd/userdata.img", 16384);

  auto state = make_state();
  auto data = catalogue::scan_developer_junk(h.home(), true, state, false);
  ASSERT_EQ(data.items.size(), 3u);
  // Row order, not size order.
  EXPECT_EQ(data.items[0].category_name, "Xcode Derived Data");
  EXPECT_EQ(data.items[1].category_name, "npm Cache");
  EXPECT_EQ(data.items[2].category_name, "Android Emulator Images");
  EXPECT_EQ(data.size, 4096u + 65536 + 8192 + 12288 + 16384);

  const auto& npm = data.items[1];
  EXPECT_EQ(npm.path, h.path(".npm"));
  EXPECT_EQ(npm.size, 65536u + 8192 + 12288);
  EXPECT_EQ(npm.reclaim, Reclaim::Free);
  ASSERT_EQ(npm.sub_items.size(), 2u);  // children of the row folder, largest first
  EXPECT_EQ(npm.sub_items[0].name, "_cacache");
  EXPECT_EQ(npm.sub_items[0].type, "directory");
  EXPECT_EQ(npm.sub_items[1].name, "index.json");
  EXPECT_EQ(npm.explanation, explanations::for_category("npm Cache"));
  EXPECT_TRUE(npm.explanation.has_value());
  EXPECT_EQ(data.items[2].reclaim, Reclaim::Judgment);
}

TEST(CatalogueRowItems, TableRowsTakeTheGivenReclaim) {
  support::FakeHome h;
  h.file_of_size(".local/share/Trash/files/old.zip", 8192);
  h.file_of_size("Library/Logs/app.log", 4096);
  auto state = make_state();
  auto trash = catalogue::scan_trash(h.home(), state, false);
  ASSERT_EQ(trash.items.size(), 1u);
  EXPECT_EQ(trash.items[0].category_name, "User Trash");
  EXPECT_EQ(trash.items[0].reclaim, Reclaim::Free);
  EXPECT_EQ(trash.size, 8192u);

  std::vector<catalogue::NamedPath> rows = {{"User Logs", h.path("Library/Logs")},
                                            {"User Trash", h.path(".local/share/Trash/files")}};
  auto judged = catalogue::scan_row_items(rows, state, false, Reclaim::Judgment);
  ASSERT_EQ(judged.items.size(), 2u);
  for (const auto& item : judged.items) EXPECT_EQ(item.reclaim, Reclaim::Judgment);
}

TEST(CatalogueRowItems, PathsThatAreNotUtf8AreReplacedInTheItem) {
  support::FakeHome h;
  const std::string dir = h.path(std::string("odd/") + support::kNonUtf8Name);
  h.file_of_size(dir + "/blob", 4096);
  auto state = make_state();
  auto data = catalogue::scan_row_items({{"User Caches", dir}}, state, false, Reclaim::Free);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].path, h.path("odd/caf\xEF\xBF\xBD.txt"));
}

TEST(CatalogueRowItems, SkipFlagReachesTheWalks) {
  support::FakeHome h;
  h.file_of_size(".cache/uv/wheels/a.whl", 8192);
  h.file_of_size(".cache/uv/sdists/node_modules/dep/index.js", 4096);
  for (bool skip : {false, true}) {
    auto state = make_state();
    auto data = catalogue::scan_ai_junk(h.home(), state, skip);
    ASSERT_EQ(data.items.size(), 1u);
    EXPECT_EQ(data.items[0].category_name, "uv Cache");
    EXPECT_EQ(data.size, skip ? 8192u : 8192u + 4096);
  }
}

TEST(CatalogueSteps, DeveloperRowsAskWhetherXcodeIsInstalled) {
  support::FakeTools tools;
  tools.isolate();
  tools.add("xcode-select", "/Applications/Xcode.app/Contents/Developer\n");
  auto rows = catalogue::developer_definitions("/Users/ann");
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows.back().name, "Xcode Archives");
  EXPECT_EQ(tools.calls("xcode-select"), (support::Calls{{"-p"}}));

  // Command-line tools only, and no Xcode app on this Linux host.
  tools.add("xcode-select", "/Library/Developer/CommandLineTools\n");
  rows = catalogue::developer_definitions("/Users/ann");
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows.back().name, "Orphaned iOS Simulators");
}

TEST(CatalogueSteps, AgentRecordingsFollowTheAppRowsAsJudgment) {
  support::FakeHome h;
  h.file_of_size(".gemini/antigravity/browser_recordings/rec1.webm", 16384);
  h.file_of_size(".claude/debug/session.txt", 4096);
  h.file_of_size("Library/Application Support/Claude/Cache/data_0", 8192);
  h.file_of_size("Library/Caches/dev.warp.Warp-Stable/blob", 4096);
  auto state = make_state();
  auto data = catalogue::scan_ai_app_junk(h.home(), state, false);
  ASSERT_EQ(data.items.size(), 4u);
  EXPECT_EQ(data.items[0].category_name, "Claude Desktop");
  EXPECT_EQ(data.items[1].category_name, "Warp Terminal Cache");
  EXPECT_EQ(data.items[2].category_name, "Claude Code Debug Logs");
  EXPECT_EQ(data.items[3].category_name, "Antigravity Browser Recordings");
  EXPECT_EQ(data.items[0].reclaim, Reclaim::Free);
  EXPECT_EQ(data.items[2].reclaim, Reclaim::Free);
  EXPECT_EQ(data.items[3].reclaim, Reclaim::Judgment);
  EXPECT_EQ(data.size, 16384u + 4096 + 8192 + 4096);
}

TEST(CatalogueSteps, VmImagesAreJudgment) {
  support::FakeHome h;
  h.file_of_size(".colima/default/disk.img", 32768);
  h.file_of_size("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 65536);
  auto state = make_state();
  auto data = catalogue::scan_vm_images(h.home(), state, false);
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[0].category_name, "Docker Desktop Disk Image");
  EXPECT_EQ(data.items[0].sub_items.size(), 1u);  // one single part: the vms folder
  EXPECT_EQ(data.items[0].sub_items[0].name, "vms");
  EXPECT_EQ(data.items[1].category_name, "Colima VMs");
  for (const auto& item : data.items) EXPECT_EQ(item.reclaim, Reclaim::Judgment);
}

}  // namespace
