// The scan-step seams of the project, build-output, large/old-file,
// duplicate, stale-download and report-only finders.
#include "finders/build_artifacts.h"
#include "finders/downloads.h"
#include "finders/duplicates.h"
#include "finders/finders.h"
#include "finders/idle_deps.h"
#include "finders/large_files.h"
#include "finders/model_stores.h"
#include "finders/projects.h"
#include "finders/report_only.h"

namespace finders {

std::vector<scan::CategoryItem> scan_report_only(const std::string& home) {
  return report_only::scan_report_only(home);
}

void scan_large_files(const std::string& root, uint64_t large_min, uint64_t scan_time, scan::ScanState& state,
                      std::vector<scan::LargeFileItem>& large, std::vector<scan::LargeFileItem>& old,
                      uint32_t depth, uint32_t max_depth, bool skip_node_modules) {
  large_files::scan_large_files(root, large_min, scan_time, state, large, old, depth, max_depth, skip_node_modules);
}

scan::CategoryData scan_duplicates(const std::string& home, const std::vector<std::string>& roots,
                                   scan::ScanState& state) {
  return duplicates::scan_duplicates(home, roots, state);
}

std::vector<std::string> project_scan_roots(const std::string& home, const std::vector<std::string>& volume_roots) {
  return projects::project_scan_roots(home, volume_roots);
}

void collect_project_dirs(const std::string& root, uint32_t depth, scan::ScanState& state,
                          std::vector<std::string>& list) {
  projects::collect_project_dirs(root, depth, state, list);
}

scan::CategoryData scan_idle_projects(const std::vector<std::string>& list, uint64_t scan_time,
                                      scan::ScanState& state) {
  return idle_deps::scan_idle_projects(list, scan_time, state);
}

scan::CategoryData scan_build_artifacts(const std::vector<std::string>& list, const std::string& home,
                                        scan::ScanState& state) {
  return build_artifacts::scan_build_artifacts(list, home, state, build_artifacts::guard_for_home(home));
}

scan::CategoryData scan_downloads_clutter(const std::string& home, uint64_t scan_time, scan::ScanState& state) {
  return downloads::scan_downloads_clutter(home, scan_time, state);
}

void duplicates_tidy_after_removal(const std::string& path, const std::vector<std::string>& keep) {
  duplicates::tidy_after_removal(path, keep);
}

}  // namespace finders
