/*
 * Finds projects left untouched for at least kIdleAge that still hold dependency folders, and
 * reports how much those folders take up. A project's age comes from the newest of its git HEAD,
 * git index and source times, and only an idle project has its folders measured. Cancelling ends
 * the loop, and the projects found until then are still sorted, summed and returned.
 */
#include "finders/idle_deps.h"

#include <sys/stat.h>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "finders/projects.h"
#include "scan/walks.h"

namespace idle_deps {

namespace {

uint64_t mtime_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return fswalk::unix_seconds(st.st_mtim);
}

std::vector<std::string> dependency_names(const std::string& project) {
  std::vector<std::string> names = {"node_modules", ".venv", "venv", ".gradle"};
  // The name vendor alone proves nothing, so it counts only beside a composer.json or a Gemfile.
  if (fswalk::exists(base::join(project, "composer.json")) || fswalk::exists(base::join(project, "Gemfile")))
    names.push_back("vendor");
  if (fswalk::exists(base::join(project, "Podfile"))) names.push_back("Pods");
  return names;
}

}  // namespace

// Divisions round down: 59 days reads "59 days", 60 days "2 months", 364 days "12 months", 365
// days "1 year" and 730 days "2 years".
std::string age_text(uint64_t age) {
  if (age < 5'184'000) return std::to_string(age / 86'400) + " days";
  if (age < 31'536'000) return std::to_string(age / 2'592'000) + " months";
  if (age < 63'072'000) return "1 year";
  return std::to_string(age / 31'536'000) + " years";
}

scan::CategoryData scan_idle_projects(const std::vector<std::string>& projects, uint64_t now,
                                      scan::ScanState& state) {
  scan::CategoryData out;
  for (const auto& project : projects) {
    if (state.cancel_requested()) break;
    uint32_t budget = projects::kFreshnessBudget;
    uint64_t newest = std::max({mtime_of(base::join(project, ".git/HEAD")), mtime_of(base::join(project, ".git/index")),
                                projects::newest_source_mtime(project, 0, budget)});
    // A time later than now counts as age 0; the unsigned subtraction would otherwise wrap to a
    // huge age.
    uint64_t age = newest > now ? 0 : now - newest;
    // Zero means no usable time was found; without this test such a project would seem idle since
    // 1970.
    if (newest == 0 || age < kIdleAge) continue;

    scan::CategoryItem item;
    for (const auto& name : dependency_names(project)) {
      std::string dir = base::join(project, name);
      if (!base::is_dir(dir)) continue;
      uint64_t size = scan::get_dir_size_recursive(dir, state, 0, false);
      if (size == 0) continue;
      item.sub_items.push_back(scan::SubItem{name, base::lossy_utf8(dir), size, "directory", ""});
      item.size += size;
    }
    if (item.size == 0) continue;
    scan::sort_largest_first(item.sub_items);
    item.category_name = base::lossy_utf8(base::file_name(project)) + " — idle " + age_text(age);
    item.path = base::lossy_utf8(project);
    item.explanation = kExplanation;
    item.reclaim = scan::Reclaim::Costly;
    out.items.push_back(std::move(item));
  }
  scan::sort_largest_first(out.items);
  for (const auto& i : out.items) out.size += i.size;
  return out;
}

}  // namespace idle_deps
