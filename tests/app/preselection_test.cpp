// What a whole scan preselects: the page ticks every part of a "free"
// finding, and outside the Trash sources those parts are deleted for good.
// None of them may hold a file that nothing brings back.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "app/clean.h"
#include "app/prescan.h"
#include "app/scan_run.h"
#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/headless/headless.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

struct Offer {
  std::string finding;
  bool preselected;
};

class ScanPreselection : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.isolate();
    tools.add("sh", "", 1);  // every tool looks missing
    recorder = platform::headless::install();
    app.prescan = std::make_shared<prescan::PrescanState>();
  }

  scan::ScanResults scan() {
    auto r = app::start_scan(app, app.cancels->begin(), false, false, {});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : scan::ScanResults{};
  }

  // Every part any finding offers, by path, with the finding and whether
  // the page preselects it: the parts of free findings, and the confirmed
  // app leftovers.
  static std::map<std::string, std::vector<Offer>> offers(const scan::ScanResults& r) {
    std::map<std::string, std::vector<Offer>> out;
    for (const scan::CategoryData* block :
         {&r.system_junk, &r.trash, &r.developer_junk, &r.ai_junk, &r.ide_junk, &r.ai_app_junk, &r.creative_junk,
          &r.app_junk, &r.app_leftovers, &r.project_deps, &r.build_artifacts, &r.vm_images, &r.stale_toolchains,
          &r.orphaned_caches, &r.downloads_clutter, &r.git_refs, &r.startup_items, &r.agent_sessions,
          &r.simulators, &r.apple_device_files, &r.docker_data, &r.duplicates})
      for (const auto& item : block->items)
        for (const auto& sub : item.sub_items)
          out[sub.path].push_back(
              {item.category_name, item.reclaim == scan::Reclaim::Free ||
                                       (block == &r.app_leftovers && sub.confidence == "confirmed")});
    return out;
  }
  static std::set<std::string> preselected(const scan::ScanResults& r) {
    std::set<std::string> out;
    for (const auto& [path, by] : offers(r))
      for (const auto& o : by)
        if (o.preselected) out.insert(path);
    return out;
  }
  // Whether a removal of `part` takes `path` with it.
  static bool takes(const std::string& part, const std::string& path) {
    return part == path || base::starts_with(path, part + "/");
  }

  // Scans and checks each file's offer: one of `offered` is offered and not
  // preselected, one of `never` is in no finding, one of `caches` is
  // preselected. The scan's results, for further checks.
  scan::ScanResults expect_offers(const std::vector<std::string>& offered, const std::vector<std::string>& never,
                                  const std::vector<std::string>& caches) {
    scan::ScanResults r = scan();
    const auto all = offers(r);
    const auto ticked = preselected(r);
    auto offered_by = [&](const std::string& file) {
      std::vector<std::string> out;
      for (const auto& [part, by] : all)
        if (takes(part, file))
          for (const auto& o : by) out.push_back(o.finding);
      return out;
    };
    auto ticked_by = [&](const std::string& file) {
      return std::any_of(ticked.begin(), ticked.end(), [&](const std::string& p) { return takes(p, file); });
    };
    for (const std::string& file : offered) {
      EXPECT_FALSE(offered_by(file).empty()) << file << " is not offered";
      EXPECT_FALSE(ticked_by(file)) << file << " is preselected";
    }
    for (const std::string& file : never) EXPECT_EQ(offered_by(file), std::vector<std::string>{}) << file;
    for (const std::string& file : caches) EXPECT_TRUE(ticked_by(file)) << file << " is not preselected";
    return r;
  }

  support::FakeHome home;
  support::FakeTools tools;
  std::shared_ptr<platform::headless::Recorder> recorder;
  app::App app;
};

TEST_F(ScanPreselection, NothingPreselectedHoldsTheUsersOwnFilesOrWhatACatalogueRowRatesCostly) {
  // Offered, never preselected: what the user alone may have, beside
  // regenerable caches in the same folders, and what the catalogue's own
  // rows rate "costly".
  const std::vector<std::string> offered = {
      home.file(".codeium/windsurf/memories/global_rules.md", "my rules\n"),
      home.file_of_size(".gradle/caches/modules-2/a.jar", 8192),
      home.file_of_size(".m2/repository/com/me/lib/1.0/lib-1.0.jar", 8192),
      home.file_of_size(".ollama/models/blobs/sha256-mine", 8192),
      home.file_of_size("go/pkg/mod/cache/download/x.zip", 8192),
      home.file_of_size("Library/Caches/ms-playwright/chromium-1105/chrome", 8192),
      home.file_of_size("Library/Application Support/Google/Chrome/Default/IndexedDB/ext.leveldb/lost/000001.ldb",
                        8192),
      home.file_of_size("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/ABC/contract.pdf", 8192),
      home.file_of_size("Library/Mail Downloads/edited.docx", 8192),
  };
  // In no finding at all.
  const std::vector<std::string> never = {
      home.file(".gradle/gradle.properties", "signing.password=secret\n"),
      home.file(".gradle/init.d/repos.gradle", "// company repositories\n"),
      home.file_of_size("Library/Caches/JetBrains/IntelliJIdea2024.1/LocalHistory/changes.storageData", 8192),
      home.file_of_size("Library/Caches/Google/AndroidStudio2024.1/LocalHistory/changes.storageData", 8192),
      // The older layouts keep each product's folder at the top of the caches.
      home.file_of_size("Library/Caches/IntelliJIdea2019.3/LocalHistory/changes.storageData", 8192),
      home.file_of_size("Library/Caches/AndroidStudio4.0/LocalHistory/changes.storageData", 8192),
  };
  // Regenerated, and preselected.
  const std::vector<std::string> caches = {
      home.file_of_size("Library/Caches/JetBrains/IntelliJIdea2024.1/caches/content.dat", 8192),
      home.file_of_size("Library/Caches/Google/AndroidStudio2024.1/index/x", 8192),
      home.file_of_size("Library/Caches/IntelliJIdea2019.3/caches/content.dat", 8192),
      home.file_of_size("Library/Caches/Google/Chrome/Default/Cache/data_0", 8192),
      home.file_of_size("Library/Caches/com.example.app/Cache.db", 8192),
      home.file_of_size("Library/Application Support/Google/Chrome/Default/GPUCache/data_1", 8192),
      home.file_of_size(".conda/pkgs/numpy/x", 8192),
  };

  expect_offers(offered, never, caches);
}

TEST_F(ScanPreselection, AGradleWrapperInAFoundProjectIsGradleInUse) {
  home.file_of_size(".gradle/caches/modules-2/a.jar", 8192);
  home.file("Projects/app/.git/HEAD", "ref: refs/heads/main\n");
  home.file("Projects/app/android/gradlew", "#!/bin/sh\n");
  home.file("Projects/app/android/build.gradle.kts", "");
  auto labels = [](const scan::CategoryData& d) {
    std::vector<std::string> out;
    for (const auto& i : d.items) out.push_back(i.category_name);
    return out;
  };
  EXPECT_EQ(labels(scan().orphaned_caches), std::vector<std::string>{});

  // A wrapper script with no Gradle build file beside it is not a Gradle build.
  ::unlink(home.path("Projects/app/android/build.gradle.kts").c_str());
  EXPECT_EQ(labels(scan().orphaned_caches), std::vector<std::string>{"Orphaned Gradle Cache"});
}

// The same on a Linux home: each row read where its application keeps the
// data on Linux, the cache folder whole under User Caches.
TEST_F(ScanPreselection, ALinuxHomeOffersItsOwnPlacesAndPreselectsOnlyCaches) {
  support::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  const std::vector<std::string> offered = {
      home.file_of_size(".cache/ms-playwright/chromium-1105/chrome", 8192),
      home.file_of_size(".cache/huggingface/hub/models--x/blobs/abc", 8192),
      home.file_of_size(".local/share/pnpm/store/v3/files/00/abc", 8192),
      home.file_of_size(".config/google-chrome/Default/IndexedDB/ext.leveldb/lost/000001.ldb", 8192),
      home.file_of_size(".docker/desktop/vms/0/data/Docker.raw", 8192),
      // What programs keep in the cache folder that nothing brings back:
      // offered, as no program can be told by its folder, never preselected.
      home.file_of_size(".cache/obexd/photo-from-phone.jpg", 8192),
      home.file_of_size(".cache/ibus/libpinyin/user_bigram.db", 8192),
      home.file_of_size(".cache/vim/undo/%home%me%notes.txt", 8192),
      home.file_of_size(".cache/vim/swap/%home%me%notes.txt.swp", 8192),
      home.file_of_size(".cache/vim/backup/notes.txt~", 8192),
      home.file_of_size(".cache/nvim/swap/%home%me%plan.md.swp", 8192),
      home.file_of_size(".cache/zsh/history", 8192),
      home.file_of_size(".cache/kioexec/krun/12345_0/report.odt", 8192),
      home.file_of_size(".cache/lm-studio/conversations/1712345678.conversation.json", 8192),
      home.file_of_size(".cache/some-new-app/state.db", 8192),
  };
  const std::vector<std::string> never = {
      home.file_of_size(".cache/JetBrains/IntelliJIdea2024.1/LocalHistory/changes.storageData", 8192),
      home.file_of_size(".cache/Google/AndroidStudio2024.1/LocalHistory/changes.storageData", 8192),
      home.file_of_size(".cache/pypoetry/virtualenvs/app-x1-py3.11/lib/site.py", 8192),
      home.file_of_size(".cache/lm-studio/models/me/model.gguf", 8192),
      home.file_of_size(".cache/evolution/mail/1a2b/folders/INBOX/cur/1", 8192),
      home.file(".cache/keepassxc/keepassxc.ini", "[General]\nLastOpenedDatabases=/home/me/vault.kdbx\n"),
      home.file(".cache/sessions/xfce4-session-laptop:0", "[Session: Default]\nClient0_RestartCommand=xfce4-panel\n"),
      // Written through an rclone mount, not uploaded yet, and the record
      // that says so.
      home.file_of_size(".cache/rclone/vfs/drive/report.odt", 8192),
      home.file(".cache/rclone/vfsMeta/drive/report.odt", "{\"Dirty\":true}\n"),
      home.file_of_size(".cache/deno/location_data/9f86d081/kv.sqlite3", 8192),
      // What a project's renv library links to.
      home.file_of_size(".cache/R/renv/cache/v5/linux/R-4.3/dplyr/1.1.4/0a1b/dplyr/R/dplyr.rdb", 8192),
      // An application's configuration folder: only its cache parts.
      home.file(".config/Code/User/settings.json", "{}\n"),
      home.file_of_size(".config/Code/Local Storage/leveldb/000003.log", 8192),
      home.file(".config/google-chrome/Default/Bookmarks", "{}\n"),
      home.file_of_size(".config/Slack/storage/root-state.json", 8192),
  };
  const std::vector<std::string> caches = {
      home.file_of_size(".cache/google-chrome/Default/Cache/Cache_Data/data_0", 8192),
      home.file_of_size(".cache/JetBrains/IntelliJIdea2024.1/caches/content.dat", 8192),
      home.file_of_size(".cache/yarn/v6/npm-left-pad/package.tgz", 8192),
      home.file_of_size(".cache/go-build/ab/abcdef-d", 8192),
      home.file_of_size(".cache/thumbnails/large/0123.png", 8192),
      home.file_of_size(".cache/pypoetry/cache/repositories/pypi/x", 8192),
      home.file_of_size(".cache/deno/remote/https/deno.land/0a1b2c", 8192),
      home.file_of_size(".config/Code/Cache/data_0", 8192),
      home.file_of_size(".config/Code/CachedData/1a/x.code", 8192),
      home.file_of_size(".config/Code/logs/20240101/main.log", 8192),
      home.file_of_size(".config/google-chrome/Default/GPUCache/data_1", 8192),
      home.file_of_size(".config/Slack/Cache/Cache_Data/f_0001", 8192),
      home.file_of_size(".cache/mozilla/firefox/abc.default/cache2/entries/0A", 8192),
      home.file_of_size(".cache/fontconfig/0123-le64.cache-9", 8192),
      home.file_of_size(".cache/mesa_shader_cache/index", 8192),
      home.file_of_size(".cache/pip/http-v2/a/b/c", 8192),
      home.file_of_size(".cache/uv/wheels-v1/x.whl", 8192),
      home.file_of_size(".cache/electron/electron-v30.zip", 8192),
      home.file_of_size(".cache/ksycoca6_en_abc", 8192),
      home.file_of_size(".cache/icon-cache.kcache", 8192),
  };

  const scan::ScanResults r = expect_offers(offered, never, caches);

  // Each place under the row that names it, rated as that row is.
  auto item_at = [&](const scan::CategoryData& d, const std::string& name, const std::string& rel) {
    for (const auto& i : d.items)
      if (i.category_name == name && i.path == home.path(rel)) return std::optional(i.reclaim);
    return std::optional<scan::Reclaim>();
  };
  using R = scan::Reclaim;
  EXPECT_EQ(item_at(r.system_junk, "User Caches", ".cache"), R::Free);
  EXPECT_EQ(item_at(r.system_junk, "Other Cache Folders", ".cache"), R::Judgment);
  EXPECT_EQ(item_at(r.ide_junk, "Code", ".config/Code"), R::Free);
  EXPECT_EQ(item_at(r.ide_junk, "JetBrains IDE Caches", ".cache/JetBrains"), R::Free);
  EXPECT_EQ(item_at(r.app_junk, "Google Chrome", ".config/google-chrome"), R::Free);
  EXPECT_EQ(item_at(r.app_junk, "Chrome Recovery Dumps", ".config/google-chrome"), R::Judgment);
  EXPECT_EQ(item_at(r.app_junk, "Slack", ".config/Slack"), R::Free);
  EXPECT_EQ(item_at(r.developer_junk, "Yarn Cache", ".cache/yarn"), R::Free);
  EXPECT_EQ(item_at(r.developer_junk, "Playwright Browsers", ".cache/ms-playwright"), R::Costly);
  EXPECT_EQ(item_at(r.developer_junk, "pnpm Store", ".local/share/pnpm/store"), R::Costly);
  EXPECT_EQ(item_at(r.vm_images, "Docker Desktop Disk Image", ".docker/desktop/vms"), R::Judgment);

  // What another row offers inside the cache folder is one part there too,
  // so the totals' count-once rule sees the same path twice and counts it
  // once; what another row rates costly is not in User Caches at all.
  std::set<std::string> user_caches_parts;
  for (const auto& i : r.system_junk.items)
    if (i.category_name == "User Caches")
      for (const auto& sub : i.sub_items) user_caches_parts.insert(sub.path);
  EXPECT_TRUE(user_caches_parts.count(home.path(".cache/yarn")));
  EXPECT_TRUE(user_caches_parts.count(home.path(".cache/JetBrains/IntelliJIdea2024.1/caches")));
  EXPECT_FALSE(user_caches_parts.count(home.path(".cache/ms-playwright")));
  EXPECT_FALSE(user_caches_parts.count(home.path(".cache/huggingface")));
}

// The Hub keeps the user's login tokens beside its caches. Wherever its row
// is read (the macOS place in the home's .cache, the Linux one under
// $XDG_CACHE_HOME), the tokens are in no finding, and cleaning all that the
// row offers leaves them.
TEST_F(ScanPreselection, TheHubsLoginTokensAreNoPartOfItsCache) {
  support::ScopedEnv cache("XDG_CACHE_HOME", home.path("var/cache"));
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  std::vector<std::string> tokens, models;
  for (const std::string place : {".cache/huggingface/", "var/cache/huggingface/"}) {
    tokens.push_back(home.file(place + "token", "hf_login\n"));
    tokens.push_back(home.file(place + "stored_tokens", "[work]\nhf_token = hf_other\n"));
    models.push_back(home.file_of_size(place + "hub/models--x/blobs/abc", 8192));
  }
  const scan::ScanResults r = expect_offers(models, tokens, {});

  std::vector<std::string> parts;
  for (const auto& item : r.ai_junk.items)
    if (item.category_name == "Hugging Face Hub Cache")
      for (const auto& sub : item.sub_items) parts.push_back(sub.path);
  auto cleaned = app::clean_files(app, parts, std::nullopt, true, {});
  ASSERT_TRUE(cleaned.ok()) << cleaned.error();
  for (const auto& model : models) EXPECT_FALSE(support::exists(model)) << model;
  for (const auto& token : tokens) EXPECT_TRUE(support::exists(token)) << token;
}

// $XDG_CACHE_HOME, when absolute and inside the home, is the cache folder
// User Caches and the cache rows read; a relative value is not.
TEST_F(ScanPreselection, TheCacheFolderFollowsAnAbsoluteXdgCacheHome) {
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  home.file_of_size("var/cache/yarn/v6/npm-x/package.tgz", 8192);
  home.file_of_size(".cache/yarn/v6/npm-y/package.tgz", 4096);
  auto yarn = [&](const scan::ScanResults& r) {
    std::vector<std::string> out;
    for (const auto& i : r.developer_junk.items)
      if (i.category_name == "Yarn Cache") out.push_back(i.path);
    return out;
  };
  {
    support::ScopedEnv cache("XDG_CACHE_HOME", home.path("var/cache"));
    EXPECT_EQ(yarn(scan()), std::vector<std::string>{home.path("var/cache/yarn")});
  }
  {
    support::ScopedEnv cache("XDG_CACHE_HOME", "var/cache");
    EXPECT_EQ(yarn(scan()), std::vector<std::string>{home.path(".cache/yarn")});
  }
}

// A row's folder linked to the home folder would find the whole home again
// under its name, and offer the user's own folders as its cache.
TEST_F(ScanPreselection, ARowFolderLinkedToTheHomeOffersNothingOfIt) {
  support::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const std::vector<std::string> own = {
      home.file_of_size("Documents/thesis.pdf", 8192),
      home.file_of_size("logs/field-notes.txt", 8192),  // a name the editors' rows take as a cache
      home.file_of_size("Projects/site/Cache/data.db", 8192),
  };
  for (const char* link : {"Library/Caches", ".cache", ".cache/JetBrains", ".config/Code", ".npm"}) {
    SCOPED_TRACE(link);
    home.dir(base::parent(home.path(link)));
    ASSERT_EQ(::symlink(home.home().c_str(), home.path(link).c_str()), 0);
    const auto all = offers(scan());
    // Compared where the parts really are: a part named through the link.
    for (const auto& [part, by] : all)
      for (const std::string& file : own)
        EXPECT_FALSE(takes(base::real_path_or_same(part), file)) << part << " by " << by[0].finding;
    ASSERT_EQ(::unlink(home.path(link).c_str()), 0);
  }
}

// What a clean of every part a scan offers leaves of the user's own files,
// in a fresh home laid out by `lay` (which may mount, in a child of its own:
// "no mounts" when it may not). Empty when every one stays; otherwise what
// offered or removed one.
std::string offers_and_clean_leave_own_files(app::App& app, const std::function<bool(support::FakeHome&)>& lay,
                                             const std::optional<std::string>& cache_home, bool mounts) {
  support::FakeHome h;
  support::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  const std::vector<std::string> own = {
      h.file_of_size("Documents/thesis.pdf", 8192),
      h.file_of_size("Documents/old/draft.odt", 8192),
      h.file_of_size("Pictures/holiday.jpg", 8192),
      h.file_of_size("stuff/Downloads/setup.bin", 8192),
      h.file_of_size(".config/app/state.json", 8192),
      h.file_of_size(".local/share/app/library.db", 8192),
  };
  h.file(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/stuff/Downloads\"\n");
  auto body = [&]() -> std::string {
    if (!lay(h)) return "no mounts";
    std::optional<support::ScopedEnv> named;
    if (cache_home) named.emplace("XDG_CACHE_HOME", h.path(*cache_home));
    auto r = app::start_scan(app, app.cancels->begin(), false, false, {});
    if (!r.ok()) return r.error();
    std::string out;
    std::vector<std::string> parts;
    for (const scan::CategoryData* block :
         {&r->system_junk, &r->developer_junk, &r->ai_junk, &r->ide_junk, &r->ai_app_junk, &r->creative_junk,
          &r->app_junk, &r->vm_images})
      for (const auto& item : block->items)
        for (const auto& sub : item.sub_items) {
          parts.push_back(sub.path);
          const std::string real = base::real_path_or_same(sub.path);
          for (const std::string& file : own)
            if (real == file || base::starts_with(file, real + "/"))
              out += "offered by " + item.category_name + ": " + sub.path + "\n";
        }
    if (!parts.empty()) {
      auto cleaned = app::clean_files(app, parts, std::nullopt, true, {});
      if (!cleaned.ok()) out += cleaned.error() + "\n";
    }
    for (const std::string& file : own)
      if (::access(file.c_str(), F_OK) != 0) out += "removed: " + file + "\n";
    return out;
  };
  if (!mounts) return body();
  const std::string out = clean_support::run_with_own_mounts([&] { return "ran\n" + body(); });
  if (out.empty() || out == "ran\nno mounts") return "no mounts";
  return out.substr(4);
}

// A cache's name that leads into the user's own folders, by a link or an
// XDG variable, offers none of their files, and a clean of everything
// offered leaves them all.
TEST_F(ScanPreselection, ACacheNameLeadingIntoTheUsersOwnFoldersOffersNoneOfThem) {
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  struct Layout {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;  // a link, and the folder it names
    std::optional<std::string> cache_home;                   // XDG_CACHE_HOME, under the home
  };
  std::vector<Layout> layouts = {
      {"the cache folder linked to Documents", {{".cache", "Documents"}}, std::nullopt},
      {"XDG_CACHE_HOME naming Pictures", {}, "Pictures"},
      {"XDG_CACHE_HOME naming a link to Documents", {{"lnk", "Documents"}}, "lnk"},
      {"XDG_CACHE_HOME inside Documents", {}, "Documents/old"},
      {"XDG_CACHE_HOME naming the configuration folder", {}, ".config"},
      {"XDG_CACHE_HOME above the data folder", {}, ".local"},
      {"XDG_CACHE_HOME above the Downloads folder user-dirs names", {}, "stuff"},
      {"XDG_CACHE_HOME naming the Downloads folder user-dirs names", {}, "stuff/Downloads"},
      {"the pnpm store linked to Documents", {{".local/share/pnpm/store", "Documents"}}, std::nullopt},
      {"the pnpm store linked to the data folder", {{".local/share/pnpm/store", ".local/share"}}, std::nullopt},
  };
  for (const char* tool : {"pip", "yarn", "Homebrew", "JetBrains", "huggingface", "torch", "ms-playwright"}) {
    layouts.push_back({std::string(".cache/") + tool + " linked to Pictures", {{std::string(".cache/") + tool, "Pictures"}},
                       std::nullopt});
    layouts.push_back({std::string(".cache/") + tool + " linked into Documents",
                       {{std::string(".cache/") + tool, "Documents/old"}}, std::nullopt});
  }
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    auto lay = [&](support::FakeHome& h) {
      for (const auto& [link, target] : l.links) {
        h.dir(base::parent(h.path(link)));
        if (::symlink(h.path(target).c_str(), h.path(link).c_str()) != 0) return false;
      }
      return true;
    };
    EXPECT_EQ(offers_and_clean_leave_own_files(app, lay, l.cache_home, false), "");
  }
}

// The same through bind mounts, which show a folder under another name
// with its own identity: no resolving of the path text sees through them.
TEST_F(ScanPreselection, ACacheFolderThatIsABindMountOfTheUsersOwnFoldersOffersNoneOfThem) {
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  tools.add("mount");
  struct Layout {
    const char* what;
    std::vector<std::pair<std::string, std::string>> binds;  // the folder shown, and where
  } layouts[] = {
      {"the cache folder a bind mount of Documents", {{"Documents", ".cache"}}},
      {"the cache folder a bind mount of a folder in Documents", {{"Documents/old", ".cache"}}},
      {"the cache folder a bind mount of the home", {{"", ".cache"}}},
      {"pip's cache a bind mount of Pictures", {{"Pictures", ".cache/pip"}}},
      {"JetBrains' caches a bind mount of a folder in Documents", {{"Documents/old", ".cache/JetBrains"}}},
      {"an unknown part of the cache folder a bind mount of Pictures", {{"Pictures", ".cache/photos"}}},
      {"the pnpm store a bind mount of Pictures", {{"Pictures", ".local/share/pnpm/store"}}},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    auto lay = [&](support::FakeHome& h) {
      for (const auto& [from, where] : l.binds) {
        const std::string shown = h.dir(from.empty() ? h.home() : h.path(from));
        const std::string at = h.dir(where);
        if (::mount(shown.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
      }
      return true;
    };
    const std::string out = offers_and_clean_leave_own_files(app, lay, std::nullopt, true);
    if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
    EXPECT_EQ(out, "");
  }
}

}  // namespace
