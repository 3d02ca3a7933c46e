#include "finders/report_only.h"

#include <sys/stat.h>

#include "base/paths.h"
#include "finders/common/fswalk.h"
#include "platform/platform.h"
#include "scan/catalogue.h"
#include "scan/path_rules.h"
#include "scan/walks.h"

namespace report_only {

namespace {

uint64_t length_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

std::vector<scan::CategoryItem> scan_report_only(const std::string& home, const Limits& limits) {
  std::vector<scan::CategoryItem> out;
  for (const char* editor : catalogue::EDITORS) {
    // The editor's folder, then where the platform's build of it keeps it.
    const std::string folder = scan::app_support(home, editor);
    std::vector<std::string> folders{folder};
    for (auto& place : platform::kept_places(home, folder)) folders.push_back(std::move(place));
    for (const std::string& editor_folder : folders) {
      std::string db = base::join(editor_folder, "User/globalStorage/state.vscdb");
      uint64_t sum = length_of(db) + length_of(db + "-wal");
      if (sum > limits.editor_history) out.push_back(scan::report_only_item("Oversized Editor History", db, sum));
    }
  }
  std::string photos = base::join(home, "Library/Containers/com.apple.mediaanalysisd/Data/Library/Caches");
  if (fswalk::entries(fswalk::open_dir(photos, true))) {
    uint64_t size = scan::simple_dir_size_bounded(photos, 0);
    if (size > limits.photos_cache) out.push_back(scan::report_only_item("Photos Media Analysis Cache", photos, size));
  }
  return out;
}

}  // namespace report_only
