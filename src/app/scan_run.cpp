#include "app/scan_run.h"

#include <algorithm>
#include <memory>

#include "app/prescan.h"
#include "app/volumes.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/paths.h"
#include "finders/agent_sessions.h"
#include "finders/app_leftovers.h"
#include "finders/apple_devices.h"
#include "finders/build_artifacts.h"
#include "finders/docker_data.h"
#include "finders/downloads.h"
#include "finders/duplicates.h"
#include "finders/editor_workspaces.h"
#include "finders/fswalk.h"
#include "finders/git_refs.h"
#include "finders/idle_deps.h"
#include "finders/large_files.h"
#include "finders/orphaned_caches.h"
#include "finders/projects.h"
#include "finders/report_only.h"
#include "finders/simulators.h"
#include "finders/snapshots.h"
#include "finders/startup_items.h"
#include "finders/toolchains.h"
#include "platform/platform.h"
#include "scan/catalogue.h"
#include "scan/keep_list.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"

namespace scan {

namespace {

void announce(int step) {
  // Delivery failures are ignored: the scan goes on without its status line.
  (void)platform::emit("scan-status", base::dump_json(base::Json(kScanSteps[step - 1])));
}

void finish_large_files(LargeFilesData& block) {
  std::stable_sort(block.items.begin(), block.items.end(),
                   [](const LargeFileItem& a, const LargeFileItem& b) { return a.size > b.size; });
  block.size = 0;
  for (const auto& f : block.items) block.size += f.size;
}

}  // namespace

CategoryData scan_system_junk(const std::string& home, ScanState& state, bool skip_node_modules) {
  CategoryData out = catalogue::scan_system_junk_rows(home, state, skip_node_modules);
  // Report-only findings cannot be removed, so they do not count in the size.
  for (auto& item : report_only::scan_report_only(home)) out.items.push_back(std::move(item));
  return out;
}

base::Result<ScanResults> start_scan(const app::App& app, std::shared_ptr<ScanControl> control,
                                     bool skip_node_modules, bool scan_snapshots,
                                     const std::vector<std::string>& keep_paths) {
  // Held on every way out, unwinding included: no index burst while we walk.
  prescan::UserBusyGuard busy(app);

  auto home_or = home_dir();
  if (!home_or.ok()) return base::err(home_or.error());
  const std::string home = std::move(home_or.value());

  ScanState state(control, "scan-progress");
  state.bases = std::make_shared<const RealBases>(RealBases::of(home, scannable_volume_roots()));
  const bool skip = skip_node_modules;
  const std::vector<std::string> roots = {base::join(home, "Downloads"), base::join(home, "Desktop"),
                                          base::join(home, "Documents")};
  ScanResults r;

  announce(1);
  r.system_junk = scan_system_junk(home, state, skip);
  announce(2);
  r.trash = catalogue::scan_trash(home, state, skip);
  announce(3);
  r.developer_junk = catalogue::scan_developer_junk(home, state, skip);
  announce(4);
  r.ai_junk = catalogue::scan_ai_junk(home, state, skip);
  announce(5);
  r.ide_junk = catalogue::scan_ide_junk(home, state, skip);
  announce(6);
  r.ai_app_junk = catalogue::scan_ai_app_junk(home, state, skip);
  announce(7);
  r.creative_junk = catalogue::scan_creative_junk(home, state, skip);
  announce(8);
  r.app_junk = catalogue::scan_app_junk(home, state, skip);
  announce(9);
  r.app_leftovers = app_leftovers::scan(home, state, skip);
  announce(10);
  r.startup_items = startup_items::scan(home);

  const uint64_t scan_time = static_cast<uint64_t>(std::max<int64_t>(0, base::unix_now()));

  // Large and old files, duplicates and stale downloads all read the
  // everyday folders: each folder is listed once and handed to the others.
  auto listings = std::make_unique<fswalk::Listings>();

  announce(11);
  for (const auto& root : roots)
    large_files::scan_large_files(root, kLargeFileMin, scan_time, state, r.large_files.items, r.old_files.items, 0,
                                  kLargeFileMaxDepth, skip, listings.get());
  finish_large_files(r.large_files);
  finish_large_files(r.old_files);

  announce(12);
  r.duplicates = duplicates::scan_duplicates(home, roots, state, listings.get());

  announce(13);
  std::vector<std::string> projects;
  for (const auto& root : projects::project_scan_roots(home, volumes::selected_roots(app)))
    projects::collect_project_dirs(root, 0, state, projects);
  r.project_deps = idle_deps::scan_idle_projects(projects, scan_time, state);

  announce(14);
  r.build_artifacts = build_artifacts::scan_build_artifacts(projects, home, state, build_artifacts::guard_for_home(home));
  announce(15);
  r.vm_images = catalogue::scan_vm_images(home, state, skip);
  announce(16);
  r.stale_toolchains = toolchains::scan(home, state);
  announce(17);
  r.orphaned_caches = orphaned_caches::scan(home, state);
  editor_workspaces::scan(home, state, r.orphaned_caches);
  announce(18);
  r.simulators = simulators::scan_simulators();
  announce(19);
  r.apple_device_files = apple_devices::scan(home);
  announce(20);
  r.docker_data = docker_data::scan_docker_data();
  announce(21);
  r.agent_sessions = agent_sessions::scan(home, scan_time);
  announce(22);
  r.downloads_clutter = downloads::scan_downloads_clutter(home, scan_time, state, listings.get());
  listings.reset();
  announce(23);
  r.git_refs = git_refs::scan_git_dead_refs(projects, state);
  if (scan_snapshots) {
    announce(24);
    r.snapshots = snapshots::list_snapshots();
  }

  if (cancelled(*control)) return base::err(kCancelled);
  apply_keep_list(r, keep_paths);
  return r;
}

}  // namespace scan
