#include "app/scan_run.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <functional>
#include <memory>
#include <span>

#include "app/prescan.h"
#include "app/seen_drives.h"
#include "app/steps.h"
#include "app/volumes.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "finders/agent_sessions.h"
#include "finders/app_leftovers.h"
#include "finders/apple_devices.h"
#include "finders/build_artifacts.h"
#include "finders/docker_data.h"
#include "finders/downloads.h"
#include "finders/duplicates.h"
#include "finders/editor_workspaces.h"
#include "finders/common/fswalk.h"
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
#include "platform/threads.h"
#include "scan/catalogue.h"
#include "scan/keep_list.h"
#include "scan/path_rules.h"
#include "scan/own_folders.h"
#include "scan/real_bases.h"
#include "scan/walks.h"

namespace app {

namespace {

void finish_large_files(scan::LargeFilesData& block) {
  std::stable_sort(block.items.begin(), block.items.end(),
                   [](const scan::LargeFileItem& a, const scan::LargeFileItem& b) { return a.size > b.size; });
  block.size = 0;
  for (const auto& f : block.items) block.size += f.size;
}

// The rows in the order their folders are best measured: largest first by
// what the size index last measured of them; those it does not know after
// the others, in row order.
std::vector<size_t> largest_first(const app::App& app, const std::vector<catalogue::ReclaimDefinition>& rows) {
  std::vector<uint64_t> known(rows.size(), 0);
  if (app.prescan)
    if (auto index = app.prescan->cache.lock())
      for (size_t i = 0; i < rows.size(); ++i) {
        auto it = (*index)->dirs.find(base::lossy_utf8(rows[i].path));
        if (it != (*index)->dirs.end()) known[i] = it->second.sz;
      }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return known[a] > known[b]; });
  return order;
}

// The developer and AI rows, whose folders are the largest walks of most
// homes: they are measured ahead on the walk threads from the start, each
// on its own, largest first (see largest_first), so that neither step's
// folders wait for one another and the steps that reuse their sizes wait
// only for the folders they meet.
struct RowsAhead {
  std::vector<catalogue::ReclaimDefinition> rows;  // the developer rows, then the AI rows
  size_t developer = 0;                           // how many are developer rows
  std::vector<size_t> place;                      // row i's folder is folders' place[i]
  std::unique_ptr<scan::FoldersAhead> folders;
  const scan::ScanState* state = nullptr;

  // Hands the rows' folders to the walk threads (an empty name, measured
  // as nothing, for a folder that leads into the user's own folders).
  void start(const app::App& app, const std::string& home, scan::ScanState& run_state, bool skip) {
    state = &run_state;
    rows = catalogue::read_where_kept(home, catalogue::developer_definitions(home));
    developer = rows.size();
    for (auto& row : catalogue::read_where_kept(home, catalogue::ai_definitions(home))) rows.push_back(std::move(row));
    std::vector<std::string> dirs;
    place.resize(rows.size());
    for (size_t i : largest_first(app, rows)) {
      place[i] = dirs.size();
      dirs.push_back(run_state.may_walk_row(rows[i].path) ? rows[i].path : std::string());
    }
    folders = std::make_unique<scan::FoldersAhead>(dirs, run_state, skip);
  }
  // Returns once the folders of rows `from` to `to` are measured, measuring
  // some meanwhile.
  void wait_rows(size_t from, size_t to) {
    std::vector<size_t> which;
    for (size_t i = from; i < to; ++i) which.push_back(place[i]);
    folders->wait(which);
  }
  // The items of rows `from` to `to`, once their folders are measured.
  scan::CategoryData items(size_t from, size_t to) {
    wait_rows(from, to);
    return catalogue::row_items(
        std::span(rows).subspan(from, to - from), [&](size_t i) { return folders->take(place[from + i]); }, *state);
  }
  // Returns once every row folder inside one of `places` is measured.
  void wait_inside(const std::vector<std::string>& places) {
    std::vector<size_t> which;
    for (size_t i = 0; i < rows.size(); ++i)
      for (const auto& p : places)
        if (fswalk::path_within(rows[i].path, p)) {
          which.push_back(place[i]);
          break;
        }
    folders->wait(which);
  }
};

// The caches folders, whose sizes the system junk adds from the developer
// and AI folders inside them.
std::vector<std::string> caches_folders(const std::string& home) {
  std::vector<std::string> caches{base::join(home, "Library/Caches")};
  for (auto& place : platform::kept_places(home, caches[0])) caches.push_back(std::move(place));
  return caches;
}

// Frees `held` on a thread of its own; when none can be started, it goes
// here, with the start that failed.
template <typename T>
void release_apart(std::unique_ptr<T> held) {
  if (!held) return;
  try {
    platform::start_thread("tolva-release", [held = std::move(held)]() mutable { held.reset(); }).detach();
  } catch (...) {
  }
}

// What the steps of one run share.
struct Run {
  std::shared_ptr<scan::ScanControl> control;
  std::string home;
  scan::ScanState state;
  bool skip = false;
  std::vector<std::string> roots;          // the everyday folders: Downloads, Desktop, Documents
  std::vector<std::string> project_roots;  // where projects are looked for
  std::vector<std::string> volume_roots;   // the drives a scan may search, read once (from `mount`)
  // Large and old files, duplicates, stale downloads and project discovery
  // all read the everyday folders: the folders are listed once, ahead and on
  // several threads, and each step takes its folders from that listing once
  // the roots it reads are listed.
  std::unique_ptr<fswalk::Listings> listings = std::make_unique<fswalk::Listings>();
  std::unique_ptr<fswalk::ListingAhead> listing_ahead;
  std::vector<std::string> projects;  // found with the project dependencies, read by later steps
  build_artifacts::ProjectOutputs outputs;  // the projects' build output, looked at as they are found
  uint64_t scan_time = 0;             // read once, after the startup items
  large_files::Limits large_limits;
  RowsAhead ahead;
  orphaned_caches::ToolAnswers tools_asked;
  scan::ScanResults r;

  Run(std::shared_ptr<scan::ScanControl> c, std::string h)
      : control(c), home(std::move(h)), state(c, "scan-progress") {}
};

// The steps, the announced ones in the order they are announced (system
// junk first); the listing ahead, its release, the waits for folders
// measured ahead and the tool test asked ahead are the run's own and
// announce nothing.
enum class Step : uint8_t {
  ListAhead,
  SystemJunk, Trash, DeveloperJunk, AiJunk, IdeJunk, AiAppJunk, CreativeJunk, AppJunk, AppLeftovers,
  StartupItems, LargeFiles, Duplicates, ProjectDeps, BuildArtifacts, VmImages, Toolchains, OrphanedCaches,
  Simulators, AppleDevices, Docker, AgentSessions, Downloads, GitRefs, Snapshots,
  ToolsAsked, DeveloperMeasured, AiMeasured, CachesMeasured, DownloadsListed, EverydayListed, ProjectRootsListed,
  DropListings,
};
constexpr size_t kStepCount = static_cast<size_t>(Step::DropListings) + 1;

using Steps = uint64_t;  // a set of steps, one bit each
static_assert(kStepCount <= 64);
constexpr Steps bit(Step s) { return Steps{1} << static_cast<unsigned>(s); }
constexpr Steps after(std::initializer_list<Step> steps) {
  Steps out = 0;
  for (Step s : steps) out |= bit(s);
  return out;
}

struct StepRow {
  Step step;
  const char* text;  // its "scan-status" message; none for the run's own
  Steps after;       // the steps it waits for
  void (*work)(Run&);
  enum class Holds : uint8_t {
    Thread,  // one of the step threads
    // It only asks an outside tool, so it starts before the run has read
    // which folders it may walk (which asks `mount`), and waits on a thread
    // of its own: on two CPUs it would otherwise hold one of the two step
    // threads while the listing ahead waits for it.
    ToolsOnly,
    // It only waits for folders the walk threads measure or list ahead
    // (measuring or listing some meanwhile, as a walk thread would), on a
    // thread of its own: the steps after it then take a step thread only
    // once their folders are ready, and the steps that have work meanwhile
    // get one.
    WaitsOnly,
  } holds = Holds::Thread;
  bool own_thread() const { return holds != Holds::Thread; }
};
constexpr StepRow::Holds kToolsOnly = StepRow::Holds::ToolsOnly;
constexpr StepRow::Holds kWaitsOnly = StepRow::Holds::WaitsOnly;

// The scan's steps, in the order they are taken when several are ready:
// those that wait on outside tools first, then the everyday folders listed
// ahead, then the largest walks and those others wait for. The steps run
// side by side: outside tools are waited on while folders are walked, and
// small folders keep threads busy that one walk alone could not. Each step
// still fills only its own block, with the same inputs as when they ran one
// by one. Besides the results they use, the whole caches folder comes after
// the steps that measure folders inside it, and waits for the developer and
// AI folders inside it (as the orphaned tool caches wait for those of
// theirs), so they add those sizes instead of walking the folders again.
constexpr StepRow kSteps[] = {
    {Step::Docker, "Checking Docker...", 0, [](Run& run) { run.r.docker_data = docker_data::scan_docker_data(); },
     kToolsOnly},
    {Step::Simulators, "Checking Xcode simulators...", 0,
     [](Run& run) { run.r.simulators = simulators::scan_simulators(); }, kToolsOnly},
    {Step::Snapshots, "Checking local snapshots...", 0,
     [](Run& run) { run.r.snapshots = snapshots::list_snapshots(); }, kToolsOnly},
    // The orphaned tool caches' tool test, asked while the projects are found.
    {Step::ToolsAsked, nullptr, 0,
     [](Run& run) { run.tools_asked = orphaned_caches::ask_tools(run.home, run.state); }, kToolsOnly},
    {Step::ListAhead, nullptr, 0, [](Run& run) { run.listing_ahead->run(scan::walk_threads()); }},
    {Step::StartupItems, "Checking startup items...", 0,
     [](Run& run) {
       run.r.startup_items = startup_items::scan(run.home);
       run.scan_time = static_cast<uint64_t>(std::max<int64_t>(0, base::unix_now()));
     }},
    {Step::Duplicates, "Finding duplicate files...", 0,
     [](Run& run) {
       run.r.duplicates = duplicates::scan_duplicates(run.home, run.roots, run.state, run.listings.get());
     }},
    {Step::LargeFiles, "Scanning Large & Old Files...", after({Step::StartupItems}),
     [](Run& run) {
       for (const auto& root : run.roots)
         large_files::scan_large_files(root, run.large_limits, run.scan_time, run.state, run.r.large_files.items,
                                       run.r.old_files.items, 0, run.skip, run.listings.get());
       finish_large_files(run.r.large_files);
       finish_large_files(run.r.old_files);
     }},
    {Step::ProjectDeps, "Scanning Idle Project Dependencies...",
     after({Step::StartupItems}),
     [](Run& run) {
       // Each root's projects are looked at as soon as they are found: the
       // next root's folders are meanwhile being listed ahead.
       scan::CategoryData& idle = run.r.project_deps;
       for (const auto& root : run.project_roots) {
         const size_t from = run.projects.size();
         projects::collect_project_dirs(root, 0, run.state, run.projects, run.listings.get());
         const std::vector<std::string> found(run.projects.begin() + static_cast<std::ptrdiff_t>(from),
                                              run.projects.end());
         for (auto& item : idle_deps::scan_idle_projects(found, run.scan_time, run.state).items)
           idle.items.push_back(std::move(item));
         build_artifacts::add_project_outputs(found, run.state, run.outputs);
       }
       scan::sort_largest_first(idle.items);
       for (const auto& item : idle.items) idle.size += item.size;
     }},
    {Step::DeveloperMeasured, nullptr, 0, [](Run& run) { run.ahead.wait_rows(0, run.ahead.developer); },
     kWaitsOnly},
    {Step::AiMeasured, nullptr, 0,
     [](Run& run) { run.ahead.wait_rows(run.ahead.developer, run.ahead.rows.size()); }, kWaitsOnly},
    {Step::CachesMeasured, nullptr, 0, [](Run& run) { run.ahead.wait_inside(caches_folders(run.home)); },
     kWaitsOnly},
    {Step::DownloadsListed, nullptr, 0, [](Run& run) { run.listing_ahead->wait({run.roots[0]}); }, kWaitsOnly},
    // No step waits for these two: they list beside the listing ahead, on
    // threads of their own, which on few CPUs has few threads and, with the
    // folders not in memory yet, waits on the disk more than it works.
    {Step::EverydayListed, nullptr, 0, [](Run& run) { run.listing_ahead->wait(run.roots); }, kWaitsOnly},
    {Step::ProjectRootsListed, nullptr, 0, [](Run& run) { run.listing_ahead->wait(run.project_roots); },
     kWaitsOnly},
    {Step::DeveloperJunk, "Scanning Developer Junk...", after({Step::DeveloperMeasured}),
     [](Run& run) { run.r.developer_junk = run.ahead.items(0, run.ahead.developer); }},
    // Also reads the projects, for Gradle wrappers; its tools were asked at
    // the start, and it waits only for the developer and AI folders of a
    // missing one.
    {Step::OrphanedCaches, "Checking for orphaned tool caches...", after({Step::ProjectDeps, Step::ToolsAsked}),
     [](Run& run) {
       run.r.orphaned_caches = orphaned_caches::scan(
           run.home, run.state, run.projects, [&](const std::string& folder) { run.ahead.wait_inside({folder}); },
           &run.tools_asked);
       editor_workspaces::scan(run.home, run.state, run.r.orphaned_caches);
     }},
    {Step::AppJunk, "Scanning Apps & Browsers...", 0,
     [](Run& run) { run.r.app_junk = catalogue::scan_app_junk(run.home, run.state, run.skip); }},
    {Step::IdeJunk, "Scanning IDE & Editor Caches...", 0,
     [](Run& run) { run.r.ide_junk = catalogue::scan_ide_junk(run.home, run.state, run.skip); }},
    {Step::AiAppJunk, "Scanning AI Desktop Apps...", 0,
     [](Run& run) { run.r.ai_app_junk = catalogue::scan_ai_app_junk(run.home, run.state, run.skip); }},
    {Step::AiJunk, "Scanning AI & Python Caches...", after({Step::AiMeasured}),
     [](Run& run) { run.r.ai_junk = run.ahead.items(run.ahead.developer, run.ahead.rows.size()); }},
    {Step::CreativeJunk, "Scanning Creative & Design Caches...", 0,
     [](Run& run) { run.r.creative_junk = catalogue::scan_creative_junk(run.home, run.state, run.skip); }},
    {Step::AppLeftovers, "Scanning Uninstalled App Leftovers...", 0,
     [](Run& run) { run.r.app_leftovers = app_leftovers::scan(run.home, run.state, run.skip); }},
    // Of the developer and AI folders it needs only those in the caches folders.
    {Step::SystemJunk, "Scanning System Junk...",
     after({Step::CachesMeasured, Step::IdeJunk, Step::AiAppJunk, Step::CreativeJunk, Step::AppJunk,
            Step::AppLeftovers}),
     [](Run& run) {
       run.r.system_junk = scan_system_junk(run.home, run.state, run.skip);
     }},
    {Step::Trash, "Scanning Trash Bins...", 0,
     [](Run& run) { run.r.trash = catalogue::scan_trash(run.home, run.state, run.skip); }},
    // The projects' own output was looked at as they were found; what is
    // left is the shared build folders.
    {Step::BuildArtifacts, "Scanning build output...", after({Step::ProjectDeps}),
     [](Run& run) {
       run.r.build_artifacts = build_artifacts::finish_build_artifacts(
           std::move(run.outputs), run.projects, run.home, run.state,
           build_artifacts::guard_for_home(run.home, run.volume_roots));
     }},
    {Step::GitRefs, "Checking repositories for dead git refs...", after({Step::ProjectDeps}),
     [](Run& run) { run.r.git_refs = git_refs::scan_git_dead_refs(run.projects, run.state); }},
    {Step::Toolchains, "Checking installed toolchains...", 0,
     [](Run& run) { run.r.stale_toolchains = toolchains::scan(run.home, run.state); }},
    {Step::VmImages, "Scanning virtual machine images...", 0,
     [](Run& run) { run.r.vm_images = catalogue::scan_vm_images(run.home, run.state, run.skip); }},
    {Step::AppleDevices, "Checking iPhone and iPad files...", 0,
     [](Run& run) { run.r.apple_device_files = apple_devices::scan(run.home); }},
    {Step::AgentSessions, "Checking AI agent history...", after({Step::StartupItems}),
     [](Run& run) { run.r.agent_sessions = agent_sessions::scan(run.home, run.scan_time); }},
    {Step::Downloads, "Reviewing Downloads...", after({Step::DownloadsListed, Step::StartupItems}),
     [](Run& run) {
       run.r.downloads_clutter =
           downloads::scan_downloads_clutter(run.home, run.scan_time, run.state, run.listings.get());
     }},
    // The listing goes once every step that reads or makes it has ended, on
    // a thread of its own: freeing a large one takes milliseconds the answer
    // need not wait for.
    {Step::DropListings, nullptr,
     after({Step::ListAhead, Step::EverydayListed, Step::ProjectRootsListed, Step::LargeFiles, Step::Duplicates,
            Step::ProjectDeps, Step::Downloads}),
     [](Run& run) {
       run.listing_ahead.reset();
       release_apart(std::move(run.listings));
     }},
};

// Every step once, each after only steps above it, those that only ask
// tools first and waiting for none, and nothing waits for the snapshots,
// which a run may leave out.
constexpr bool well_formed() {
  if (std::size(kSteps) != kStepCount) return false;
  Steps seen = 0;
  bool tools = true;
  for (const StepRow& row : kSteps) {
    if ((seen & bit(row.step)) || (row.after & ~seen) || (row.after & bit(Step::Snapshots))) return false;
    const bool tools_only = row.holds == kToolsOnly;
    if (tools_only && (!tools || row.after)) return false;
    tools = tools_only;
    // A step that only waits announces nothing and waits for no step.
    if (row.holds == kWaitsOnly && (row.text || row.after)) return false;
    if ((row.text == nullptr) !=
        (row.holds == kWaitsOnly || row.step == Step::ListAhead || row.step == Step::ToolsAsked ||
         row.step == Step::DropListings))
      return false;
    seen |= bit(row.step);
  }
  return true;
}
static_assert(well_formed());

constexpr std::array<size_t, kStepCount> kRowOf = [] {
  std::array<size_t, kStepCount> out{};
  for (size_t i = 0; i < std::size(kSteps); ++i) out[static_cast<size_t>(kSteps[i].step)] = i;
  return out;
}();
constexpr const StepRow& row_of(Step s) { return kSteps[kRowOf[static_cast<size_t>(s)]]; }

// The announced steps in announcing order.
constexpr std::array<Step, 24> kAnnounced = [] {
  std::array<Step, 24> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<Step>(i + 1);
  return out;
}();

void announce(Step s) {
  // Delivery failures are ignored: the scan goes on without its status line.
  (void)platform::emit("scan-status", base::dump_json(base::Json(row_of(s).text)));
}

}  // namespace

std::vector<std::string> scan_step_texts(bool scan_snapshots) {
  std::vector<std::string> out;
  for (Step s : kAnnounced)
    if (scan_snapshots || s != Step::Snapshots) out.push_back(row_of(s).text);
  return out;
}

scan::CategoryData scan_system_junk(const std::string& home, scan::ScanState& state, bool skip_node_modules) {
  scan::CategoryData out = catalogue::scan_system_junk_rows(home, state, skip_node_modules);
  // Report-only findings cannot be removed, so they do not count in the size.
  for (auto& item : report_only::scan_report_only(home)) out.items.push_back(std::move(item));
  return out;
}

base::Result<scan::ScanResults> start_scan(const app::App& app, std::shared_ptr<scan::ScanControl> control,
                                     bool skip_node_modules, bool scan_snapshots,
                                     const std::vector<std::string>& keep_paths,
                                     const large_files::Limits& large_limits) {
  // Held on every way out, unwinding included: no index burst while we walk.
  prescan::UserBusyGuard busy(app);

  auto home_or = scan::home_dir();
  if (!home_or.ok()) return base::err(home_or.error());

  Run run(control, std::move(home_or.value()));
  run.skip = skip_node_modules;
  run.large_limits = large_limits;

  // The run's own tools (`mount`) end with a cancel as the steps' do.
  base::ToolCancelScope cancel_tools(control ? &control->cancel_requested : nullptr);

  // The statuses go out in order: the run announces a step, then waits for it.
  announce(kAnnounced.front());
  steps::Runner runner(steps::scan_step_threads() - 1);
  size_t index[kStepCount] = {};
  auto add = [&](const StepRow& row) {
    if (row.step == Step::Snapshots && !scan_snapshots) return;
    std::vector<size_t> deps;
    for (size_t d = 0; d < kStepCount; ++d)
      if (row.after & bit(static_cast<Step>(d))) deps.push_back(index[d]);
    // A cancel ends the tools a step runs, with their groups: the run then
    // ends without waiting out their limits, and the next scan starts.
    const std::atomic<bool>* cancel = run.control ? &run.control->cancel_requested : nullptr;
    index[static_cast<size_t>(row.step)] = runner.add(
        [&run, cancel, work = row.work] {
          base::ToolCancelScope scope(cancel);
          work(run);
        },
        std::move(deps), row.own_thread() ? steps::Runner::Kind::OwnThread : steps::Runner::Kind::Shared);
  };
  for (const StepRow& row : kSteps)
    if (row.holds == kToolsOnly) add(row);

  run.volume_roots = scan::scannable_volume_roots();
  run.state.bases = std::make_shared<const scan::RealBases>(scan::RealBases::of(run.home, run.volume_roots));
  const platform::EverydayFolders everyday = platform::everyday_folders(run.home);
  run.roots = {everyday.downloads, everyday.desktop, everyday.documents};
  // Each drive as it is mounted at the scan's start: its paths on a drive
  // name what that mounting holds.
  std::vector<seen_drives::Seen> drives;
  for (const auto& root : run.volume_roots) drives.push_back({root, seen_drives::identity_of(root)});
  const std::vector<std::string> chosen = volumes::selected_roots(app);
  run.project_roots = projects::project_scan_roots(run.home, chosen);
  {
    std::vector<fswalk::TreeWay> ways;
    for (const auto& root : run.roots)
      if (run.state.may_walk(root)) {
        ways.push_back(large_files::tree_way(root, run.large_limits.max_depth, run.skip));
        ways.push_back(duplicates::folder_way(root));
      }
    if (run.state.may_walk(run.roots[0])) ways.push_back(downloads::tree_way(run.roots[0]));
    for (const auto& root : run.project_roots)
      if (run.state.may_walk(root)) ways.push_back(projects::tree_way(root));
    static const std::atomic<bool> never{false};
    run.listing_ahead = std::make_unique<fswalk::ListingAhead>(
        std::move(ways), *run.listings, run.control ? run.control->cancel_requested : never);
  }
  // The folders most steps wait for are listed first: the listing starts
  // before what only the catalogue rows need (the user's own folders, the
  // rows' folders and their walkers) is read.
  add(row_of(Step::ListAhead));
  run.state.own = std::make_shared<const scan::OwnFolders>(scan::OwnFolders::of(run.home));
  run.state.sizes = std::make_shared<scan::SizeMemo>();
  run.ahead.start(app, run.home, run.state, run.skip);
  for (const StepRow& row : kSteps)
    if (row.holds != kToolsOnly && row.step != Step::ListAhead) add(row);

  for (Step s : kAnnounced) {
    if (s == Step::Snapshots && !scan_snapshots) continue;
    if (s != kAnnounced.front()) announce(s);
    runner.wait(index[static_cast<size_t>(s)]);
  }
  runner.wait(index[static_cast<size_t>(Step::DropListings)]);

  if (scan::cancelled(*control)) return base::err(kCancelled);
  // What it reported from: the chosen drives it searched, and the Trash
  // folders of the others (the Trash row measures every drive's).
  std::vector<seen_drives::Seen> reported;
  auto identity_at_start = [&](const std::string& path) {
    const auto root = seen_drives::drive_of(path, run.volume_roots);
    for (const auto& d : drives)
      if (root && d.path == *root) return d.identity;
    return std::string();
  };
  for (const auto& root : chosen) reported.push_back({root, identity_at_start(root)});
  for (const auto& item : run.r.trash.items)
    if (seen_drives::drive_of(item.path, run.volume_roots))
      reported.push_back({base::parent(item.path), identity_at_start(item.path)});
  seen_drives::record_scan(app, run.volume_roots, reported);
  scan::apply_keep_list(run.r, keep_paths);
  return std::move(run.r);
}

}  // namespace app
