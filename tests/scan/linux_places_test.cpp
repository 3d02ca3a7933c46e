// The Linux places of the catalogue's rows as built, against the reviewed
// list in tests/data/linux_places.txt, where each place carries its source.
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "scan/cache_tables.h"
#include "scan/catalogue.h"
#include "support/fixture.h"

namespace {

const std::string kHome = "/home/ann";

struct Bases {
  support::ScopedEnv cache{"XDG_CACHE_HOME", kHome + "/x-cache"};
  support::ScopedEnv config{"XDG_CONFIG_HOME", kHome + "/x-config"};
  support::ScopedEnv data{"XDG_DATA_HOME", kHome + "/x-data"};
  support::ScopedEnv android{"ANDROID_HOME", std::nullopt};
  support::ScopedEnv android_root{"ANDROID_SDK_ROOT", std::nullopt};
};

// A place as the list writes it: the base folders by their variables, the
// home as "~".
std::string written(const std::string& path) {
  for (const auto& [folder, name] : {std::pair{kHome + "/x-cache", "$XDG_CACHE_HOME"},
                                     {kHome + "/x-config", "$XDG_CONFIG_HOME"},
                                     {kHome + "/x-data", "$XDG_DATA_HOME"}, {kHome, "~"}})
    if (path == folder || base::starts_with(path, folder + "/")) return name + path.substr(folder.size());
  return "OUTSIDE HOME: " + path;
}

template <typename Row>
std::vector<std::pair<std::string, std::string>> places_of(const std::vector<Row>& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : rows)
    for (const auto& place : platform::kept_places(kHome, r.path)) out.emplace_back(r.name, written(place));
  return out;
}

template <typename Row>
void add_table(std::string& built, const char* name, const std::vector<Row>& rows) {
  auto places = places_of(rows);
  if (places.empty()) return;
  built += std::string("# ") + name + "\n";
  for (const auto& [row, place] : places) built += row + " | " + place + "\n";
}

// The reviewed list without its sources (each line must carry one) and
// without its notes.
std::string reviewed() {
  const std::string path = std::string(TOLVA_SOURCE_DIR) + "/tests/data/linux_places.txt";
  std::string out;
  for (const std::string& line : base::split_lines(support::read_text(path))) {
    if (line.empty()) continue;
    if (base::starts_with(line, "# ")) {
      if (base::ends_with(line, "_definitions")) out += line + "\n";  // a table's heading; the rest are notes
      continue;
    }
    const size_t second = line.find(" | ", line.find(" | ") + 3);
    EXPECT_NE(second, std::string::npos) << "no source: " << line;
    if (second == std::string::npos) continue;
    EXPECT_FALSE(base::trim(line.substr(second + 3)).empty()) << "no source: " << line;
    out += line.substr(0, second) + "\n";
  }
  return out;
}

// A place added, dropped, moved or given to another row shows here, as a
// diff of the two texts.
TEST(LinuxPlaces, AsReviewed) {
  Bases bases;
  std::string built;
  add_table(built, "ide_cache_definitions", catalogue::ide_cache_definitions(kHome));
  add_table(built, "ai_app_cache_definitions", catalogue::ai_app_cache_definitions(kHome));
  add_table(built, "agent_log_definitions", catalogue::agent_log_definitions(kHome));
  add_table(built, "agent_recording_definitions", catalogue::agent_recording_definitions(kHome));
  add_table(built, "creative_cache_definitions", catalogue::creative_cache_definitions(kHome));
  add_table(built, "app_cache_definitions", catalogue::app_cache_definitions(kHome));
  add_table(built, "vm_image_definitions", catalogue::vm_image_definitions(kHome));
  add_table(built, "system_junk_definitions", catalogue::system_junk_definitions(kHome));
  add_table(built, "developer_definitions", catalogue::developer_definitions(kHome, true));
  add_table(built, "ai_definitions", catalogue::ai_definitions(kHome));
  EXPECT_EQ(built, reviewed());
}

// A row read where Linux keeps it stays the row it was: only the path
// differs, and the copy comes right after the row.
TEST(LinuxPlaces, ACopyKeepsItsRowsNameModeClassAndHoldOuts) {
  Bases bases;
  std::vector<catalogue::CacheDefinition> rows = catalogue::ide_cache_definitions(kHome);
  for (auto& r : catalogue::app_cache_definitions(kHome)) rows.push_back(r);
  const auto read = catalogue::read_where_kept(kHome, rows);
  size_t at = 0;
  for (const auto& row : rows) {
    ASSERT_LT(at, read.size());
    EXPECT_EQ(read[at].path, row.path);
    ++at;
    for (const auto& place : platform::kept_places(kHome, row.path)) {
      SCOPED_TRACE(row.name);
      ASSERT_LT(at, read.size());
      const auto& copy = read[at++];
      EXPECT_EQ(copy.path, place);
      EXPECT_EQ(copy.name, row.name);
      EXPECT_EQ(copy.mode.kind, row.mode.kind);
      EXPECT_EQ(copy.mode.subpaths.data(), row.mode.subpaths.data());
      EXPECT_EQ(copy.mode.held_out.data(), row.mode.held_out.data());
      EXPECT_EQ(copy.reclaim, row.reclaim);
    }
  }
  EXPECT_EQ(at, read.size());

  const auto developer = catalogue::developer_definitions(kHome, true);
  for (const auto& r : catalogue::read_where_kept(kHome, developer))
    if (r.name == "Playwright Browsers" && r.path == kHome + "/x-cache/ms-playwright") {
      EXPECT_EQ(r.reclaim, scan::Reclaim::Costly);
    }
}

// A configuration folder is read only for its cache parts: a row whose
// Linux place lies under $XDG_CONFIG_HOME never takes the folder whole.
TEST(LinuxPlaces, AConfigurationFolderIsNeverOfferedWhole) {
  Bases bases;
  const std::pair<const char*, std::vector<catalogue::CacheDefinition>> tables[] = {
      {"ide", catalogue::ide_cache_definitions(kHome)}, {"ai apps", catalogue::ai_app_cache_definitions(kHome)},
      {"apps", catalogue::app_cache_definitions(kHome)}, {"vm", catalogue::vm_image_definitions(kHome)},
      {"creative", catalogue::creative_cache_definitions(kHome)}};
  for (const auto& [name, rows] : tables)
    for (const auto& r : catalogue::read_where_kept(kHome, rows)) {
      if (!base::starts_with(r.path, kHome + "/x-config/")) continue;
      SCOPED_TRACE(r.name);
      EXPECT_TRUE(r.mode.kind == catalogue::CacheScanKind::KnownCacheFolders ||
                  r.mode.kind == catalogue::CacheScanKind::NamedSubpaths ||
                  r.mode.kind == catalogue::CacheScanKind::LostFolders);
    }
  for (const auto& r : catalogue::read_where_kept(kHome, catalogue::developer_definitions(kHome, true)))
    EXPECT_FALSE(base::starts_with(r.path, kHome + "/x-config")) << r.name;
  for (const auto& r : catalogue::read_where_kept(kHome, catalogue::ai_definitions(kHome)))
    EXPECT_FALSE(base::starts_with(r.path, kHome + "/x-config")) << r.name;
}

// The parts of the cache folder that User Caches preselects on Linux, as
// built, against the reviewed list where each carries its source.
TEST(LinuxPlaces, KnownCachesAsReviewed) {
  std::string built;
  for (const std::string& pattern : platform::linux_os::known_caches()) built += pattern + "\n";
  std::string reviewed;
  const std::string path = std::string(TOLVA_SOURCE_DIR) + "/tests/data/linux_known_caches.txt";
  for (const std::string& line : base::split_lines(support::read_text(path))) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find(" | ");
    EXPECT_NE(bar, std::string::npos) << "no source: " << line;
    if (bar == std::string::npos) continue;
    EXPECT_FALSE(base::trim(line.substr(bar + 3)).empty()) << "no source: " << line;
    reviewed += line.substr(0, bar) + "\n";
  }
  EXPECT_EQ(built, reviewed);
  // The default services give the page this same list.
  EXPECT_EQ(platform::default_services().known_caches(), platform::linux_os::known_caches());
}

// A part is known by its own path or a folder above it, each name matched
// whole: "pip" is not "pipx", and a folder named like a known one deeper
// down is not it.
TEST(LinuxPlaces, APartIsKnownByItselfOrAFolderAboveIt) {
  const std::vector<std::string> known = platform::linux_os::known_caches();
  struct Case {
    const char* part;
    bool known;
  } cases[] = {
      {"pip", true},
      {"pipx", false},
      {"pip-tools", false},
      {"go-build", true},
      {"thumbnails", true},
      {"mesa_shader_cache_db", true},
      {"icon-cache.kcache", true},
      {".hidden.kcache", false},
      {"ksycoca6_en_abc", true},
      {"JetBrains/IntelliJIdea2024.1/caches", true},
      {"Google/AndroidStudio2024.1/index", true},
      {"Google/Chrome", false},
      {"Google", false},
      {"pypoetry/cache/repositories", true},
      {"pypoetry", false},
      {"deno/remote/https", true},
      {"deno/dep_analysis_cache_v2", true},
      {"deno/location_data", false},
      {"node/corepack/v1", true},
      {"node", false},
      {"vim/undo", false},
      {"nvim", false},
      {"obexd", false},
      {"ibus/libpinyin", false},
      {"zsh/history", false},
      {"kioexec/krun/12345_0", false},
      {"lm-studio/conversations", false},
      {"other/pip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(catalogue::is_known_part(c.part, known), c.known) << c.part;
}

}  // namespace
