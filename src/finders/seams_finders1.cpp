// Placeholders for the finders of projects, build output, large and old
// files, duplicates, downloads and report-only findings, until they land.
#include "finders/finders.h"

namespace finders {

std::vector<scan::CategoryItem> scan_report_only(const std::string&) { return {}; }
void scan_large_files(const std::string&, uint64_t, uint64_t, scan::ScanState&, std::vector<scan::LargeFileItem>&,
                      std::vector<scan::LargeFileItem>&, uint32_t, uint32_t, bool) {}
scan::CategoryData scan_duplicates(const std::string&, const std::vector<std::string>&, scan::ScanState&) {
  return {};
}
std::vector<std::string> project_scan_roots(const std::string& home, const std::vector<std::string>&) {
  return {home};
}
void collect_project_dirs(const std::string&, uint32_t, scan::ScanState&, std::vector<std::string>&) {}
scan::CategoryData scan_idle_projects(const std::vector<std::string>&, uint64_t, scan::ScanState&) { return {}; }
scan::CategoryData scan_build_artifacts(const std::vector<std::string>&, const std::string&, scan::ScanState&) {
  return {};
}
scan::CategoryData scan_downloads_clutter(const std::string&, uint64_t, scan::ScanState&) { return {}; }
void duplicates_tidy_after_removal(const std::string&) {}

}  // namespace finders
