#include "app/scan_run.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "app/prescan.h"
#include "app/steps.h"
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
#include "scan/walks.h"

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
  state.sizes = std::make_shared<SizeMemo>();
  const bool skip = skip_node_modules;
  const platform::EverydayFolders everyday = platform::everyday_folders(home);
  const std::vector<std::string> roots = {everyday.downloads, everyday.desktop, everyday.documents};
  const std::vector<std::string> project_roots = projects::project_scan_roots(home, volumes::selected_roots(app));
  ScanResults r;
  uint64_t scan_time = 0;
  // Large and old files, duplicates, stale downloads and project discovery
  // all read the everyday folders: the folders are listed once, ahead and on
  // several threads, and each step takes its folders from that listing.
  auto listings = std::make_unique<fswalk::Listings>();
  std::vector<std::string> projects;
  auto list_ahead = [&] {
    std::vector<fswalk::TreeWay> ways;
    for (const auto& root : roots)
      if (state.may_walk(root)) {
        ways.push_back(large_files::tree_way(root, kLargeFileMaxDepth, skip));
        ways.push_back(duplicates::folder_way(root));
      }
    if (state.may_walk(roots[0])) ways.push_back(downloads::tree_way(roots[0]));
    for (const auto& root : project_roots)
      if (state.may_walk(root)) ways.push_back(projects::tree_way(root));
    static const std::atomic<bool> never{false};
    fswalk::list_ahead(ways, *listings, walk_threads(), control ? control->cancel_requested : never);
  };

  // The steps run side by side: outside tools are waited on while folders
  // are walked, and small folders keep threads busy that one walk alone
  // could not. Each step still fills only its own block, with the same
  // inputs as when they ran one by one, and the statuses go out in order:
  // the run announces a step, then waits for it.
  std::function<void()> work[24];
  work[0] = [&] { r.system_junk = scan_system_junk(home, state, skip); };
  work[1] = [&] { r.trash = catalogue::scan_trash(home, state, skip); };
  work[2] = [&] { r.developer_junk = catalogue::scan_developer_junk(home, state, skip); };
  work[3] = [&] { r.ai_junk = catalogue::scan_ai_junk(home, state, skip); };
  work[4] = [&] { r.ide_junk = catalogue::scan_ide_junk(home, state, skip); };
  work[5] = [&] { r.ai_app_junk = catalogue::scan_ai_app_junk(home, state, skip); };
  work[6] = [&] { r.creative_junk = catalogue::scan_creative_junk(home, state, skip); };
  work[7] = [&] { r.app_junk = catalogue::scan_app_junk(home, state, skip); };
  work[8] = [&] { r.app_leftovers = app_leftovers::scan(home, state, skip); };
  work[9] = [&] {
    r.startup_items = startup_items::scan(home);
    // Read once, after the startup items; the later steps that age things wait for it.
    scan_time = static_cast<uint64_t>(std::max<int64_t>(0, base::unix_now()));
  };
  work[10] = [&] {
    for (const auto& root : roots)
      large_files::scan_large_files(root, kLargeFileMin, scan_time, state, r.large_files.items, r.old_files.items, 0,
                                    kLargeFileMaxDepth, skip, listings.get());
    finish_large_files(r.large_files);
    finish_large_files(r.old_files);
  };
  work[11] = [&] { r.duplicates = duplicates::scan_duplicates(home, roots, state, listings.get()); };
  work[12] = [&] {
    for (const auto& root : project_roots) projects::collect_project_dirs(root, 0, state, projects, listings.get());
    r.project_deps = idle_deps::scan_idle_projects(projects, scan_time, state);
  };
  work[13] = [&] {
    r.build_artifacts =
        build_artifacts::scan_build_artifacts(projects, home, state, build_artifacts::guard_for_home(home));
  };
  work[14] = [&] { r.vm_images = catalogue::scan_vm_images(home, state, skip); };
  work[15] = [&] { r.stale_toolchains = toolchains::scan(home, state); };
  work[16] = [&] {
    r.orphaned_caches = orphaned_caches::scan(home, state, projects);
    editor_workspaces::scan(home, state, r.orphaned_caches);
  };
  work[17] = [&] { r.simulators = simulators::scan_simulators(); };
  work[18] = [&] { r.apple_device_files = apple_devices::scan(home); };
  work[19] = [&] { r.docker_data = docker_data::scan_docker_data(); };
  work[20] = [&] { r.agent_sessions = agent_sessions::scan(home, scan_time); };
  work[21] = [&] {
    r.downloads_clutter = downloads::scan_downloads_clutter(home, scan_time, state, listings.get());
  };
  work[22] = [&] { r.git_refs = git_refs::scan_git_dead_refs(projects, state); };
  work[23] = [&] { r.snapshots = snapshots::list_snapshots(); };

  // Which steps each step waits for, by step number. Besides the results
  // they use, the whole caches folder (step 1) and the orphaned tool caches
  // (17) come after the steps that measure folders inside them, so they add
  // those sizes instead of walking the folders again; 17 also reads the
  // projects (13) for Gradle wrappers.
  auto after = [](int step) -> std::vector<int> {
    switch (step) {
      case 1: return {3, 4, 5, 6, 7, 8, 9};
      case 17: return {3, 4, 13};
      case 11: return {0, 10};
      case 21: return {10};
      case 12: return {0, 11};
      case 13: return {0, 10};
      case 22: return {0, 10};
      case 14: case 23: return {13};
      default: return {};
    }
  };
  // The order steps are taken in when several are ready: those that wait on
  // outside tools first, then the largest walks and those others wait for.
  // Step 0, announced by none, lists the everyday folders ahead.
  const int order[25] = {20, 18, 24, 0, 10, 3, 13, 11, 8, 5, 6, 4, 7, 9, 1, 2, 14, 12, 23, 16, 17, 15, 19, 21, 22};
  const int last = scan_snapshots ? 24 : 23;

  announce(1);
  steps::Runner runner(steps::scan_step_threads() - 1);
  size_t index[25] = {};
  for (int step : order) {
    if (step > last) continue;
    std::vector<size_t> deps;
    for (int d : after(step)) deps.push_back(index[d]);
    index[step] = runner.add(step ? std::move(work[step - 1]) : std::function<void()>(list_ahead), std::move(deps));
  }
  // The listing goes once every step that reads it has ended.
  const size_t release = runner.add([&] { listings.reset(); }, {index[11], index[12], index[13], index[22]});
  for (int step = 1; step <= last; ++step) {
    if (step > 1) announce(step);
    runner.wait(index[step]);
  }
  runner.wait(release);

  if (cancelled(*control)) return base::err(kCancelled);
  apply_keep_list(r, keep_paths);
  return r;
}

}  // namespace scan
