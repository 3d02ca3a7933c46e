// Placeholder until the path rules land: only home_dir and the in-use rule,
// which the sizing walks and the scan run need now.
#include "scan/path_rules.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/clock.h"
#include "base/text.h"

namespace scan {

base::Result<std::string> home_dir() {
  const char* h = std::getenv("HOME");
  if (!h || !base::is_valid_utf8(h)) return base::err(kNoHome);
  return std::string(h);
}

bool is_safe_path(const std::string& path) {
  // Both needles are ASCII, so testing the bytes equals testing the text.
  if (!base::contains(path, ".gemini") || !base::contains(path, "antigravity-ide")) return true;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
  const int64_t now_ns = base::clock().unix_nanos();
  if (mtime_ns > now_ns) return true;
  return (now_ns - mtime_ns) / 1'000'000'000LL > 7199;
}

}  // namespace scan
