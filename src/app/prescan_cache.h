// The size index's records and their file, prescan_cache.json: compact
// JSON, {"dirs":{"<folder>":{"sz":N,"at":N,"mt":N,"dp":[N,...],
// "ch":[{"n":"name","s":N,"d":true}]}}} ("dp" only when known, "ch" only
// when kept, "d" only for folders).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace prescan {

// One child of a stored folder.
struct PrescanChild {
  std::string n;     // file name
  std::string path;  // full path; never saved, filled by cached_listing
  uint64_t s = 0;    // allocated bytes
  bool d = false;    // a folder
};

// One measured folder.
struct CachedDir {
  uint64_t sz = 0;  // allocated bytes of the whole tree
  uint64_t at = 0;  // Unix seconds when measured or listed
  uint64_t mt = 0;  // the folder's modification time then (0 when unreadable)
  std::optional<std::vector<PrescanChild>> ch;  // children, largest first, when kept
  // What a burst measured at the deepest levels it counts for this folder
  // (element i: bytes scan::kMaxDepth - i levels below it; trailing zeros
  // left out), so a later burst that reuses the folder counts its parents
  // exactly as deep. Saved as "dp" when known; a folder whose deep levels
  // are not known (a live listing, a file written before) is measured again
  // by the next burst rather than reused.
  std::vector<uint64_t> deep{};
  bool deep_known = false;
};

// The index: folder path text (lossy UTF-8, not normalised: "/a/" and "/a"
// are different keys) to its measurement.
struct Cache {
  std::unordered_map<std::string, CachedDir> dirs;
};

// Strict: a missing required key, a key given twice, a wrong type, a syntax
// error or trailing content rejects the whole file.
std::optional<Cache> parse_cache(std::string_view bytes);
std::string cache_json(const Cache& cache);  // compact

}  // namespace prescan
