/*
 * Offers the rustup toolchain folders that match neither the default toolchain nor an override.
 * scan asks rustup for both, then lists the folder and measures each directory that in_use does
 * not match. The names must be gathered before the comparison, as a name left out would let a
 * toolchain in use be offered. Cancellation is checked before the tools run and again at each
 * entry, where it ends the loop but keeps the items found so far.
 */
#include "finders/toolchains.h"

#include <sstream>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "finders/common/fswalk.h"
#include "scan/walks.h"

namespace toolchains {

std::vector<std::string> override_names(std::string_view output) {
  std::vector<std::string> out;
  for (const std::string& line : base::split_lines(output)) {
    // rustup puts the toolchain after the folder, so taking the last tab copes with a folder name
    // that contains one. A line without a tab is kept whole as a name.
    size_t tab = line.rfind('\t');
    std::string name = base::trim(tab == std::string::npos ? std::string_view(line) : std::string_view(line).substr(tab + 1));
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

bool in_use(std::string_view folder, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (n.empty()) continue;
    if (folder == n) return true;
    // "stable" covers the folder stable-aarch64-apple-darwin, and the test below covers the
    // opposite case. Requiring the dash keeps "1.7" from covering 1.70-aarch64-apple-darwin.
    if (folder.size() > n.size() && base::starts_with(folder, n) && folder[n.size()] == '-') return true;
    if (n.size() > folder.size() && base::starts_with(n, folder) && n[folder.size()] == '-') return true;
  }
  return false;
}

scan::CategoryData scan(const std::string& home, scan::ScanState& state) {
  scan::CategoryData data;
  std::string root = base::join(base::join(home, ".rustup"), "toolchains");
  if (!base::is_dir(root) || state.cancel_requested()) return data;

  base::ToolRun def = base::run_tool("rustup", {"default"});
  if (!def.success()) return data;
  std::istringstream words(base::lossy_utf8(def.out));
  std::string default_name;
  // rustup may add "(default)" after the name, so only the first word is taken.
  if (!(words >> default_name)) return data;

  std::vector<std::string> names{default_name};
  base::ToolRun overrides = base::run_tool("rustup", {"override", "list"});
  // The overrides name toolchains in use: without their whole list nothing
  // is offered.
  if (overrides.started && !overrides.completed()) return data;
  if (overrides.started) {
    for (std::string& n : override_names(base::lossy_utf8(overrides.out))) names.push_back(std::move(n));
  }

  auto entries = fswalk::names(root);
  if (!entries) return data;
  for (const std::string& entry : *entries) {
    if (state.cancel_requested()) break;
    std::string path = base::join(root, entry);
    if (!base::is_dir(path)) continue;
    std::string name = base::lossy_utf8(entry);
    if (in_use(name, names)) continue;
    uint64_t size = scan::get_dir_size_recursive(path, state, 0, false);
    if (size == 0) continue;
    scan::CategoryItem item;
    item.category_name = "Rust toolchain: " + name;
    item.path = path;
    item.size = size;
    item.sub_items.push_back(scan::SubItem{name, path, size, "directory", ""});
    item.explanation = kExplanation;
    item.reclaim = scan::Reclaim::Costly;
    data.items.push_back(std::move(item));
  }
  scan::sort_largest_first(data.items);
  for (const auto& item : data.items) data.size += item.size;
  return data;
}

}  // namespace toolchains
