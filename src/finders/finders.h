// The seams between the scan run / the cleaner and the dedicated finders.
// One function per scan step (and per scheme cleaner or tidy). Each finder
// module implements its own seam functions; the scan run and clean_files
// call only these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "scan/progress.h"
#include "scan/records.h"

namespace finders {

// --- Finders I: projects, build output, large/old files, duplicates,
// downloads, report-only findings ---

// Report-only findings appended to systemJunk (step 1).
std::vector<scan::CategoryItem> scan_report_only(const std::string& home);
// Step 11: one everyday root; appends to the shared lists.
void scan_large_files(const std::string& root, uint64_t large_min, uint64_t scan_time, scan::ScanState& state,
                      std::vector<scan::LargeFileItem>& large, std::vector<scan::LargeFileItem>& old,
                      uint32_t depth, uint32_t max_depth, bool skip_node_modules);
// Step 12.
scan::CategoryData scan_duplicates(const std::string& home, const std::vector<std::string>& roots,
                                   scan::ScanState& state);
// Step 13: the scan roots of the project search (home, then the chosen volumes).
std::vector<std::string> project_scan_roots(const std::string& home, const std::vector<std::string>& volume_roots);
void collect_project_dirs(const std::string& root, uint32_t depth, scan::ScanState& state,
                          std::vector<std::string>& projects);
scan::CategoryData scan_idle_projects(const std::vector<std::string>& projects, uint64_t scan_time,
                                      scan::ScanState& state);
// Step 14.
scan::CategoryData scan_build_artifacts(const std::vector<std::string>& projects, const std::string& home,
                                        scan::ScanState& state);
// Step 22.
scan::CategoryData scan_downloads_clutter(const std::string& home, uint64_t scan_time, scan::ScanState& state);
// After each removal by clean_files (failures ignored); nothing on the keep
// list is touched.
void duplicates_tidy_after_removal(const std::string& path, const std::vector<std::string>& keep = {});

// --- Finders II: app leftovers, startup items, agent history, device files,
// toolchains, orphaned caches and workspaces ---

scan::CategoryData scan_app_leftovers(const std::string& home, scan::ScanState& state, bool skip_node_modules);
scan::CategoryData scan_startup_items(const std::string& home);
scan::CategoryData scan_stale_toolchains(const std::string& home, scan::ScanState& state);
scan::CategoryData scan_orphaned_tool_caches(const std::string& home, scan::ScanState& state);
// Appends the orphaned editor workspaces to the tool caches' block; sizes
// through the scan's state (progress and cancel).
void scan_orphaned_editor_workspaces(const std::string& home, scan::ScanState& state, scan::CategoryData& block);
scan::CategoryData scan_apple_device_files(const std::string& home);
scan::CategoryData scan_agent_sessions(const std::string& home, uint64_t scan_time);
// After each move to the Trash by clean_files (failures ignored); nothing on
// the keep list is touched.
void agent_sessions_tidy_after_removal(const std::string& path, const std::vector<std::string>& keep = {});

// --- Finders III: simulators, Docker, dead git refs, local snapshots ---

scan::CategoryData scan_simulators();
scan::CategoryData scan_docker_data();
scan::CategoryData scan_git_dead_refs(const std::vector<std::string>& projects, scan::ScanState& state);
scan::SnapshotsData list_snapshots();

// Scheme cleaners: bytes reclaimed, or the cleaner's error text for the user.
base::Result<uint64_t> clean_git_refs(const std::string& repository);   // "gitrefs://" rest
base::Result<uint64_t> clean_docker(const std::string& path);           // whole "docker://..." path
base::Status clean_simulator(const std::string& path);                  // "simctl://..." / "simctl-runtime://..."

}  // namespace finders
