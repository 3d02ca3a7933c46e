#include "app/explorer.h"

#include <sys/stat.h>

#include "app/prescan.h"
#include "app/seen_drives.h"
#include "base/descriptors.h"
#include "base/text.h"
#include "scan/path_rules.h"
#include "scan/progress.h"
#include "scan/walks.h"

namespace explorer {

base::Json to_json(const ExploreResult& r) {
  base::Json j = base::Json::object();
  j["path"] = base::text(r.path);
  base::Json entries = base::Json::array();
  for (const auto& e : r.entries) entries.push_back(scan::to_json(e));
  j["entries"] = std::move(entries);
  j["isRoot"] = r.is_root;
  j["fromCache"] = r.from_cache;
  return j;
}

Listing explore_worker(std::shared_ptr<scan::ScanControl> control, const std::string& folder) {
  scan::ScanState state(control, "explore-progress");
  scan::SizeAndItems walked = scan::get_directory_size_and_items(folder, state, /*skip_node_modules=*/false);
  Listing out;
  out.total = walked.total;
  out.children = std::move(walked.items);
  out.cancelled = state.cancel_requested();
  return out;
}

base::Result<ExploreResult> explore_path(const app::App& app, std::shared_ptr<scan::ScanControl> control,
                                         const std::string& path) {
  auto home = scan::home_dir();
  if (!home) return base::err(home.error());
  const std::string target = base::is_unicode_blank(path) ? *home : path;
  if (!base::is_dir(target)) return base::err("Not a folder: " + target);

  // Only a target under "/Volumes/" or on a drive's mount point can be a
  // root or inside one; elsewhere the answer is the same without running
  // `mount`, which would cost more than an answer from the index.
  const std::vector<std::string> roots =
      scan::may_lie_on_a_volume(target) ? scan::scannable_volume_roots() : std::vector<std::string>{};
  bool is_root = target == *home;
  for (const auto& r : roots)
    if (target == r) is_root = true;
  if (!is_root && !scan::path_is_inside_bases(target, *home, roots)) return base::err(kOutside);

  ExploreResult result;
  result.path = target;
  result.is_root = is_root;

  // On a drive, a stored listing may be of another drive that was mounted
  // here: it is answered only while this mounting is the one a scan or a
  // live listing saw, and a live listing records it.
  const std::optional<std::string> drive = seen_drives::drive_of(target, roots);
  const std::string identity = drive ? seen_drives::identity_of(*drive) : std::string();
  const bool cache_usable = !drive || seen_drives::load(app).listed(*drive, identity, target);
  if (auto cached = cache_usable ? prescan::cached_listing(app, target) : std::nullopt) {
    result.entries.reserve(cached->size());
    for (auto& c : *cached)
      result.entries.push_back(scan::sub_item_from_cache({std::move(c.n), std::move(c.path), c.s, c.d}));
    result.from_cache = true;
    return result;
  }

  auto listing = run_with_timeout<Listing>(kLiveLimit, [control, target] { return explore_worker(control, target); });
  if (!listing) return base::err(listing.error());

  // A cancelled walk measured only part of the tree: answer it, but never
  // let the index serve those sizes as the folder's own.
  if (!listing->cancelled) {
    std::vector<prescan::PrescanChild> children;
    children.reserve(listing->children.size());
    for (const auto& item : listing->children)
      children.push_back(prescan::PrescanChild{item.name, item.path, item.size, item.type == "directory"});
    prescan::store_listing(app, target, std::move(children));
  }
  if (drive) seen_drives::record_listing(app, *drive, {target, identity});
  result.entries = std::move(listing->children);
  return result;
}

base::Result<std::vector<std::string>> explorer_roots() {
  auto home = scan::home_dir();
  if (!home) return base::err(home.error());
  std::vector<std::string> out{*home};
  for (const auto& r : scan::scannable_volume_roots()) out.push_back(base::lossy_utf8(r));
  return out;
}

}  // namespace explorer
