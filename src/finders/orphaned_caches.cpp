#include "finders/orphaned_caches.h"

#include <cstdlib>

#include "base/paths.h"
#include "base/tool_runner.h"
#include "finders/dir_list.h"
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

scan::CategoryData scan(const std::string& home, scan::ScanState& state) {
  scan::CategoryData data;
  for (const ToolCache& row : kToolCaches) {
    if (state.cancel_requested()) break;
    std::string folder = base::join(home, row.folder);
    if (!dir_list::is_dir(folder)) continue;
    if (tool_installed(row.tool, home)) continue;
    uint64_t size = scan::get_dir_size_recursive(folder, state, 0, false);
    if (size == 0) continue;
    scan::CategoryItem item;
    item.category_name = row.label;
    item.path = folder;
    item.size = size;
    item.sub_items.push_back(scan::SubItem{row.folder, folder, size, "directory", "confirmed"});
    item.explanation = explanations::for_category(row.label);
    item.reclaim = scan::Reclaim::Free;
    data.items.push_back(std::move(item));
  }
  scan::sort_largest_first(data.items);
  for (const auto& item : data.items) data.size += item.size;
  return data;
}

}  // namespace orphaned_caches
