// The records in which the core hands findings and clean outcomes to the
// page, and their JSON form: keys in declaration order, optional keys left
// out (never null), sizes as exact unsigned 64-bit integers. Paths and names
// are held as bytes; to_json turns them into text, invalid UTF-8 replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace scan {

enum class Reclaim : uint8_t { Free = 0, Costly = 1, Judgment = 2, ReportOnly = 3 };

// Sizes add up to at most UINT64_MAX, never wrapping: figures read from
// tools and files may be anything.
inline uint64_t add_sizes(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

const char* reclaim_name(Reclaim r);  // "free", "costly", "judgment", "reportOnly"

struct SubItem {
  std::string name;
  std::string path;
  uint64_t size = 0;
  std::string type;        // "directory" or "file"
  std::string confidence;  // left out of the JSON when empty
};

struct CategoryItem {
  std::string category_name;
  std::string path;
  uint64_t size = 0;
  std::vector<SubItem> sub_items;
  std::optional<std::string> explanation;  // left out when absent; "" is written
  Reclaim reclaim = Reclaim::Free;
};

struct CategoryData {
  uint64_t size = 0;
  std::vector<CategoryItem> items;
};

struct LargeFileItem {
  std::string name;
  std::string path;
  uint64_t size = 0;
  std::string type = "file";
  uint64_t atime = 0;
  uint64_t mtime = 0;
};

struct LargeFilesData {
  uint64_t size = 0;
  std::vector<LargeFileItem> items;
};

struct SnapshotItem {
  std::string id;
  std::string name;
  std::string date;
  uint64_t size = 0;
};

struct SnapshotsData {
  uint64_t size = 0;
  std::vector<SnapshotItem> items;
  bool supported = false;
  bool requires_admin = false;
};

struct ScanResults {
  CategoryData system_junk;
  CategoryData trash;
  CategoryData developer_junk;
  CategoryData ai_junk;
  CategoryData ide_junk;
  CategoryData ai_app_junk;
  CategoryData creative_junk;
  CategoryData app_junk;
  CategoryData app_leftovers;
  CategoryData project_deps;
  CategoryData build_artifacts;
  CategoryData vm_images;
  CategoryData stale_toolchains;
  CategoryData orphaned_caches;
  CategoryData downloads_clutter;
  CategoryData git_refs;
  CategoryData startup_items;
  CategoryData agent_sessions;
  CategoryData simulators;
  CategoryData apple_device_files;
  CategoryData docker_data;
  CategoryData duplicates;
  LargeFilesData large_files;
  LargeFilesData old_files;
  SnapshotsData snapshots;
};

struct CleanError {
  std::string path;
  std::string error;
};

struct CleanResult {
  bool success = true;
  uint64_t reclaimed_bytes = 0;
  uint64_t trashed_bytes = 0;
  std::vector<std::string> untouched_paths;
  std::vector<CleanError> errors;
};

struct CleanProgressPayload {
  uint32_t current = 0;
  uint32_t total = 0;
  std::string path;
  uint64_t bytes_reclaimed = 0;
};

base::Json to_json(Reclaim r);
base::Json to_json(const SubItem& s);
base::Json to_json(const CategoryItem& c);
base::Json to_json(const CategoryData& c);
base::Json to_json(const LargeFileItem& f);
base::Json to_json(const LargeFilesData& f);
base::Json to_json(const SnapshotItem& s);
base::Json to_json(const SnapshotsData& s);
base::Json to_json(const ScanResults& r);
base::Json to_json(const CleanError& e);
base::Json to_json(const CleanResult& r);
base::Json to_json(const CleanProgressPayload& p);

// Every CategoryData of a ScanResults with its JSON key, in key order (the
// keep list and tests walk them).
struct NamedCategory {
  const char* key;
  CategoryData* data;
};
std::vector<NamedCategory> categories_of(ScanResults& r);

}  // namespace scan
