#include "finders/orphaned_caches.h"

#include <cstdlib>
#include <string_view>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/tool_runner.h"
#include "finders/common/fswalk.h"
#include "scan/explanations.h"
#include "scan/walks.h"

namespace orphaned_caches {

namespace {

struct InstallDir {
  const char* dir;
  bool under_home;
};

constexpr InstallDir kInstallDirs[] = {
    {"/usr/local/bin", false}, {"/opt/homebrew/bin", false}, {"/opt/local/bin", false},
    {".local/bin", true},      {"bin", true},                {"go/bin", true},
    {"/usr/local/go/bin", false}, {".cargo/bin", true},      {"miniconda3/bin", true},
    {"anaconda3/bin", true},   {"/opt/conda/bin", false},    {"/snap/bin", false},
};

}  // namespace

std::string tool_search_path(const std::string& home) {
  const char* own = std::getenv("PATH");
  std::string path = own ? own : "";
  for (const InstallDir& d : kInstallDirs) {
    if (d.under_home && (home.empty() || home.front() != '/')) continue;  // never a relative entry
    if (!path.empty()) path.push_back(':');
    path += d.under_home ? base::join(home, d.dir) : std::string(d.dir);
  }
  return path;
}

bool tool_installed(const std::string& tool, const std::string& home) {
  base::ToolOptions options;
  options.env.push_back("PATH=" + tool_search_path(home));
  // The name travels as an argument, never as script text.
  options.timeout = std::chrono::seconds(10);
  base::ToolRun run = base::run_tool("sh", {"-c", "command -v \"$1\"", "sh", tool}, options);
  // Only a clean "not found" counts: a look-up that could not finish leaves
  // the cache where it is.
  if (!run.completed() || run.signal != 0) return true;
  return run.exit_code == 0;
}

namespace {

constexpr const char* kGradleBuildFiles[] = {"build.gradle", "build.gradle.kts", "settings.gradle",
                                             "settings.gradle.kts"};

bool has_gradle_wrapper(const std::string& dir) {
  auto wrapper = fswalk::stat_follow(base::join(dir, "gradlew"));
  if (!wrapper || !S_ISREG(wrapper->st_mode)) return false;
  for (const char* name : kGradleBuildFiles)
    if (fswalk::stat_follow(base::join(dir, name))) return true;
  return false;
}

// The parts a row offers: each existing folder (not a link) among its parts,
// or the whole folder.
std::vector<scan::SubItem> measure_parts(const ToolCache& row, const std::string& folder, scan::ScanState& state) {
  std::vector<scan::SubItem> out;
  auto add = [&](const std::string& name, const std::string& path) {
    const uint64_t size = scan::get_dir_size_recursive(path, state, 0, false);
    if (size > 0) out.push_back(scan::SubItem{name, path, size, "directory", "confirmed"});
  };
  if (row.parts.empty()) {
    add(row.folder, folder);
    return out;
  }
  for (const char* part : row.parts) {
    const std::string path = base::join(folder, part);
    auto st = fswalk::stat_nofollow(path);
    if (st && S_ISDIR(st->st_mode)) add(base::join(row.folder, part), path);
  }
  return out;
}

}  // namespace

bool gradle_wrapper_in(const std::vector<std::string>& projects) {
  for (const std::string& project : projects) {
    if (has_gradle_wrapper(project)) return true;
    auto names = fswalk::names(project);
    if (!names) continue;
    for (const std::string& name : *names) {
      if (name.empty() || name.front() == '.') continue;
      const std::string sub = base::join(project, name);
      auto st = fswalk::stat_nofollow(sub);
      if (st && S_ISDIR(st->st_mode) && has_gradle_wrapper(sub)) return true;
    }
  }
  return false;
}

ToolAnswers ask_tools(const std::string& home, const scan::ScanState& state) {
  ToolAnswers out;
  for (size_t i = 0; i < std::size(kToolCaches); ++i) {
    if (state.cancel_requested()) break;
    if (!base::is_dir(base::join(home, kToolCaches[i].folder))) continue;
    out.of[i] = tool_installed(kToolCaches[i].tool, home) ? Answer::Installed : Answer::Missing;
  }
  return out;
}

scan::CategoryData scan(const std::string& home, scan::ScanState& state, const std::vector<std::string>& projects,
                        const std::function<void(const std::string& folder)>& before_measuring,
                        const ToolAnswers* asked) {
  scan::CategoryData data;
  for (size_t i = 0; i < std::size(kToolCaches); ++i) {
    const ToolCache& row = kToolCaches[i];
    if (state.cancel_requested()) break;
    std::string folder = base::join(home, row.folder);
    if (!base::is_dir(folder)) continue;
    if (std::string_view(row.tool) == "gradle" && gradle_wrapper_in(projects)) continue;
    const Answer answer = asked ? asked->of[i] : Answer::NotAsked;
    if (answer == Answer::Installed || (answer == Answer::NotAsked && tool_installed(row.tool, home))) continue;
    if (before_measuring) before_measuring(folder);
    std::vector<scan::SubItem> parts = measure_parts(row, folder, state);
    uint64_t size = 0;
    for (const auto& p : parts) size += p.size;
    if (size == 0) continue;
    scan::sort_largest_first(parts);
    scan::CategoryItem item;
    item.category_name = row.label;
    item.path = folder;
    item.size = size;
    item.sub_items = std::move(parts);
    item.explanation = explanations::for_category(row.label);
    item.reclaim = row.reclaim;
    data.items.push_back(std::move(item));
  }
  scan::sort_largest_first(data.items);
  for (const auto& item : data.items) data.size += item.size;
  return data;
}

}  // namespace orphaned_caches
