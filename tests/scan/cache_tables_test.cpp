#include "scan/cache_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "scan/catalogue.h"
#include "support/fixture.h"

namespace {

using catalogue::CacheDefinition;
using K = catalogue::CacheScanKind;
using Table = std::vector<CacheDefinition> (*)(const std::string&);

const std::string kHome = "/Users/ann";

struct NamedTable {
  const char* name;
  Table build;
};

const NamedTable kTables[] = {
    {"ide_cache_definitions", catalogue::ide_cache_definitions},
    {"ai_app_cache_definitions", catalogue::ai_app_cache_definitions},
    {"agent_log_definitions", catalogue::agent_log_definitions},
    {"agent_recording_definitions", catalogue::agent_recording_definitions},
    {"creative_cache_definitions", catalogue::creative_cache_definitions},
    {"app_cache_definitions", catalogue::app_cache_definitions},
    {"vm_image_definitions", catalogue::vm_image_definitions},
};

const char* kind_name(K k) {
  switch (k) {
    case K::KnownCacheFolders: return "known cache folders";
    case K::WholeFolder: return "whole folder";
    case K::SinglePath: return "single path";
    case K::NamedSubpaths: return "named parts";
    case K::LostFolders: return "lost folders";
  }
  return "?";
}

std::string joined(std::span<const char* const> l) {
  std::string out;
  for (const char* s : l) out += (out.empty() ? "" : ", ") + std::string(s);
  return out;
}

// One line per row: name | path under the home folder | how it is measured
// [| parts: …] [| held out: …] [| reclaim: …].
std::string row_line(const CacheDefinition& d) {
  std::string rel = d.path.starts_with(kHome + "/") ? d.path.substr(kHome.size() + 1) : "OUTSIDE HOME: " + d.path;
  std::string line = d.name + " | " + rel + " | " + kind_name(d.mode.kind);
  if (!d.mode.subpaths.empty()) line += " | parts: " + joined(d.mode.subpaths);
  if (!d.mode.held_out.empty()) line += " | held out: " + joined(d.mode.held_out);
  if (d.reclaim) line += std::string(" | reclaim: ") + scan::reclaim_name(*d.reclaim);
  return line;
}

// A system-junk row, measured as a whole folder, with what it holds out.
std::string row_line(const catalogue::NamedPath& d) {
  std::string rel = d.path.starts_with(kHome + "/") ? d.path.substr(kHome.size() + 1) : "OUTSIDE HOME: " + d.path;
  std::string line = d.name + " | " + rel + " | whole folder";
  std::string held;
  for (const auto& p : d.held_out) held += (held.empty() ? "" : ", ") + p;
  if (!held.empty()) line += " | held out: " + held;
  return line;
}

// Every row of the seven tables and the system-junk rows, in order, against
// the reviewed list in tests/data/cache_tables.txt: a renamed row, a moved
// path, a changed mode, part list, hold-out or class, and a row added,
// dropped or reordered all show here.
TEST(CacheTables, RowsAsReviewed) {
  std::string built;
  for (const auto& t : kTables) {
    built += std::string("# ") + t.name + "\n";
    for (const auto& d : t.build(kHome)) built += row_line(d) + "\n";
  }
  built += "# system_junk_definitions\n";
  for (const auto& d : catalogue::system_junk_definitions(kHome)) built += row_line(d) + "\n";
  // Shown as a diff of the two texts when they differ.
  const std::string golden_path = std::string(TOLVA_SOURCE_DIR) + "/tests/data/cache_tables.txt";
  EXPECT_EQ(built, support::read_text(golden_path)) << golden_path;
}

TEST(CacheTables, EachModeCarriesOnlyItsOwnList) {
  for (const auto& t : kTables) {
    for (const auto& d : t.build(kHome)) {
      SCOPED_TRACE(d.name);
      EXPECT_EQ(d.mode.subpaths.empty(), d.mode.kind != K::NamedSubpaths);
      if (!d.mode.held_out.empty()) {
        EXPECT_EQ(d.mode.kind, K::WholeFolder);
      }
      for (auto l : {d.mode.subpaths, d.mode.held_out}) {
        for (std::string_view p : l) {
          EXPECT_FALSE(p.empty() || p.front() == '/' || p.back() == '/' || p.find("..") != p.npos) << p;
        }
      }
    }
  }
}

// Rows may share a folder (a browser's dumps and cache rows, Adobe's two
// rows) only when they measure different parts of it: nothing is offered
// twice.
TEST(CacheTables, RowsSharingAFolderMeasureDifferentParts) {
  std::map<std::string, std::vector<CacheDefinition>> by_path;
  for (const auto& t : kTables)
    for (auto& d : t.build(kHome)) by_path[d.path].push_back(d);
  for (const auto& [path, rows] : by_path) {
    if (rows.size() < 2) continue;
    SCOPED_TRACE(path);
    std::set<std::string> parts;
    int lost = 0;
    for (const auto& d : rows) {
      if (d.mode.kind == K::LostFolders) {
        ++lost;
        continue;
      }
      ASSERT_EQ(d.mode.kind, K::NamedSubpaths) << d.name << " measures what another row of its folder measures";
      for (const char* p : d.mode.subpaths) EXPECT_TRUE(parts.insert(p).second) << d.name << " repeats " << p;
    }
    EXPECT_LE(lost, 1);
  }
}

TEST(CacheTables, TrailingSlashOnHomeChangesNoPath) {
  for (const auto& t : kTables) {
    auto plain = t.build(kHome), slashed = t.build(kHome + "/");
    ASSERT_EQ(plain.size(), slashed.size()) << t.name;
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].path, slashed[i].path);
  }
}

}  // namespace
