/*
 * Turns the home folder, the drive roots and the keep list into what a clean must leave, then
 * answers questions about single opened entries from it. The constructor holds the keep list in
 * several forms: text as written, real paths, spellings through other mounts, case-folded text,
 * and device and inode numbers. A companion or Trash entry meets the text and mount lookups first
 * and held_back last, as that may search a whole tree. Questions take an already opened folder, so
 * they judge what is held open, not what the path may reach later. When that folder's status
 * cannot be read, the entry stays.
 */
#include "removal/rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/remove.h"
#include "base/text.h"
#include "platform/platform.h"
#include "removal/protected_names.h"
#include "scan/keep_list.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"

namespace removal {

std::optional<RemovalRules::Held> RemovalRules::held_back(const base::Target& t, const struct stat& own,
                                                          const struct stat& folder, Asker asker) const {
  const bool trash_entry = asker == Asker::TrashEntry;
  // Asked before the type is looked at, so a kept plain file or link is held back here as well;
  // only folders go on to the search.
  if (kept.is(own) || kept.named(folder, t.name) || folder_or_above_is_kept(t.parent.get(), kept))
    return Held{CleanAction::Kept, {}};
  if (!S_ISDIR(own.st_mode)) return std::nullopt;
  // A folder that cannot be opened cannot be searched either, though the
  // Trash could still take it (a rename needs no listing).
  base::Fd dir(::openat(t.parent.get(), t.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // errno must still be openat's, here and in the search result below, so no call that could
  // change it may come between.
  if (!dir.valid() && trash_entry && errno == ENOENT) return std::nullopt;
  const base::Refusal protected_inside = trash_entry ? base::Refusal() : base::Refusal(is_protected_entry);
  // A folder that could not be opened gets a result carrying only the error: with EACCES it passes
  // the found, kept and mount tests and ends as Unsearchable.
  const TreeSearch search =
      dir.valid() ? search_tree(dir.get(), t.name, kept, protected_inside) : TreeSearch{.error = errno};
  if (search.found) return Held{CleanAction::Protected, {}};
  if (search.kept) return Held{CleanAction::Kept, {}};
  // The remover would leave it whole, the Trash would carry the mount
  // along where emptying it could not remove it.
  if (search.mount && !trash_entry)
    return Held{CleanAction::MountInside, base::mount_inside_error()};
  // Tested last, so a protected or kept entry met before the search failed is still reported as
  // such, not as an error.
  if (search.error) return Held{CleanAction::Unsearchable, base::io_error(search.error)};
  return std::nullopt;
}

// home_in is copied, not moved, because MountViews::current reads it in the same argument list,
// and the order in which arguments are evaluated is not fixed.
RemovalRules::RemovalRules(std::string home_in, std::vector<std::string> roots_in, std::vector<std::string> keep_in,
                           SeenDrives seen_in)
    : RemovalRules(home_in, std::move(roots_in), std::move(keep_in), scan::MountViews::current(home_in)) {
  // A delegating constructor cannot initialise members itself, so this is set afterwards; the
  // other constructor leaves it empty.
  seen = std::move(seen_in);
}

// Members are initialised in the order the class declares them. whitelist and real read the fields
// home and roots, and keep_index reads keep, so those must stay declared first; the parameters are
// already moved from.
RemovalRules::RemovalRules(std::string home_in, std::vector<std::string> roots_in, std::vector<std::string> keep_in,
                           scan::MountViews views_in)
    : home(std::move(home_in)),
      roots(std::move(roots_in)),
      whitelist(home, roots),
      real(scan::RealBases::of(home, roots)),
      keep(std::move(keep_in)),
      keep_index(keep),
      views(std::move(views_in)) {
  KeepOnDisk on_disk = read_keep_list(keep);
  real_keep = std::move(on_disk.real);
  // A keep entry on another mount than the home's is also kept under the
  // other mounts that show it: a request through them is then kept by text.
  std::vector<std::string> through_views;
  // Keep entries share their folders: each folder's mount is read once; an
  // entry listed as a mount point is read itself.
  std::map<std::string, uint64_t> folder_mounts;
  // Gives 0 when the path cannot be opened, which the loop below takes as not known and skips.
  // O_PATH asks for no read permission on the entry itself.
  auto mount_at_path = [](const std::string& path, int flags) {
    base::Fd fd(::open(path.c_str(), O_PATH | O_CLOEXEC | flags));
    return fd.valid() ? base::mount_of(fd.get()) : 0;
  };
  // Entries of overlays whose folders are not known: the entry in the
  // folder is the one under the same inode number, on one of these devices.
  std::vector<std::pair<std::string, std::vector<uint64_t>>> by_number;
  // The new spellings are collected apart and added after the loop, as growing real_keep here
  // would leave the reference r dangling.
  for (size_t i = 0, n = views.any() ? real_keep.size() : 0; i < n; ++i) {
    const std::string& r = real_keep[i];
    uint64_t mount = 0;
    if (views.is_mount_point(r)) {
      // The folder above a mount point lies on another mount, so its number would be the wrong
      // one. No O_DIRECTORY, since a file can be a mount point too.
      mount = mount_at_path(r, 0);
    } else {
      const std::string folder = base::parent(r);
      auto [it, fresh] = folder_mounts.try_emplace(folder, 0);
      // A failed open leaves 0 in the map, so the same folder is not tried again for its other
      // entries.
      if (fresh) it->second = mount_at_path(folder, O_DIRECTORY);
      mount = it->second;
    }
    if (mount == 0 || mount == views.home_mount()) continue;
    if (auto more = views.spellings(r, mount)) {
      through_views.insert(through_views.end(), more->begin(), more->end());
    } else {
      // A bindfs view's entry is kept in the folder the view shows too.
      auto shown = views.through_sources(r, mount);
      through_views.insert(through_views.end(), shown.begin(), shown.end());
      if (auto devices = views.devices_behind(mount); !devices.empty()) by_number.emplace_back(r, std::move(devices));
    }
  }
  real_keep.insert(real_keep.end(), through_views.begin(), through_views.end());
  real_keep_index = scan::KeepIndex(real_keep);
  // Compared only after the other mounts' spellings went in; when true, keeps() skips the lookup
  // in the real entries.
  real_keep_is_keep = real_keep_index == keep_index;
  // Must be set before folded() is called below, which reads it.
  if (!keep.empty()) folding_points = views.folding_points();
  if (!folding_points.empty()) {
    std::vector<std::string> folded_keep;
    for (const auto* list : {&keep, &real_keep})
      for (const auto& entry : *list)
        if (auto f = folded(base::normalize_for_compare(entry))) folded_keep.push_back(std::move(*f));
    folded_keep_index = scan::KeepIndex(folded_keep);
  }
  // Has to come before the loop below, which adds to kept; moved in later, it would overwrite
  // those additions.
  kept = std::move(on_disk.kept);
  // For an entry "c" with inode 12 in a folder with inode 7, and device 50 behind the mount, ids
  // gains {50, 12} and names gains {{50, 7}, "c"}. If "c" does not exist now, only the name is
  // added, so a file saved there later is still kept.
  for (const auto& [entry, devices] : by_number) {
    struct stat st, folder;
    const bool there = ::lstat(entry.c_str(), &st) == 0;
    const bool folder_there = ::stat(base::parent(entry).c_str(), &folder) == 0;
    for (uint64_t device : devices) {
      if (there) kept.ids.insert({device, static_cast<uint64_t>(st.st_ino)});
      if (there && S_ISDIR(st.st_mode)) kept.folders.insert({device, static_cast<uint64_t>(st.st_ino)});
      if (folder_there) kept.names.insert({{device, static_cast<uint64_t>(folder.st_ino)}, base::file_name(entry)});
    }
  }
  for (const auto& root : roots) {
    DriveRoot d;
    d.path = root;
    d.fd = base::Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (d.fd.valid() && ::fstat(d.fd.get(), &st) == 0) {
      d.mount = base::mount_of(d.fd.get());
      d.device = static_cast<uint64_t>(st.st_dev);
      if (const auto& identify = platform::services().mounting_identity) d.identity = identify(d.fd.get());
    } else {
      // The drive is still listed without its descriptor, and drive_changed then refuses whatever
      // lies on it.
      d.fd = base::Fd();
    }
    drives.push_back(std::move(d));
  }
}

RemovalRules RemovalRules::current(std::vector<std::string> keep) {
  auto h = scan::home_dir();
  return RemovalRules(h ? *h : std::string(), scan::scannable_volume_roots(), std::move(keep));
}

RemovalRules RemovalRules::for_trash(std::string home, std::vector<std::string> keep) {
  // The empty views are never consulted: view_refusal, may_hold_trash and keeps_trash_entry return
  // early while the keep list is empty.
  if (keep.empty()) return RemovalRules(std::move(home), {}, {}, scan::MountViews());
  return RemovalRules(std::move(home), {}, std::move(keep));
}

std::optional<std::string> RemovalRules::folded(const std::string& path) const {
  // The deepest such mount point the path lies under; the folders above it
  // tell case apart.
  const std::string* point = nullptr;
  // All candidates lie above the same path, so the longest is the deepest. With "/mnt" and
  // "/mnt/usb" as points, "/mnt/usb/Photos/A" has only "Photos/A" folded.
  for (const auto& p : folding_points)
    if (base::below(path, p) && (!point || p.size() > point->size())) point = &p;
  if (!point) return std::nullopt;
  return base::joined(*point, base::fold_case(*base::below(path, *point)));
}

bool RemovalRules::keeps(const std::string& path, const base::Target& t) const {
  // Each lookup only where it can tell something new: where the path really
  // is, when that is other text, and the real entries, when they differ.
  if (keep_index.touches(path) || (t.resolved != path && keep_index.touches(t.resolved)) ||
      (!real_keep_is_keep && real_keep_index.touches(t.resolved)))
    return true;
  return keeps_folded(path, true) || keeps_folded(t.resolved, true);
}

bool RemovalRules::keeps_folded(const std::string& path, bool touching) const {
  if (folded_keep_index.empty()) return false;
  // Normalised and folded just as the constructor did with the keep entries, or the two texts
  // would not meet.
  auto f = folded(base::normalize_for_compare(path));
  return f && (touching ? folded_keep_index.touches(*f) : folded_keep_index.keeps(*f));
}

std::optional<RemovalRules::Companion> RemovalRules::open_inside(const std::string& path) const {
  // The text is tested before anything is opened; the second test needs the open folder, since
  // only that tells where a link on the way led.
  if (!whitelist.allows(path)) return std::nullopt;
  auto t = base::open_target(path);
  if (!t.ok() || !real.allows(t->resolved)) return std::nullopt;
  auto own = base::own_status(*t);
  if (!own.ok()) return std::nullopt;
  return Companion{std::move(*t), *own};
}

std::optional<CleanAction> RemovalRules::names_refused(const std::string& path, const base::Target& t) const {
  // A link on the way can hide a protected name from the path as written.
  if (is_protected(path) || is_protected(t.resolved)) return CleanAction::Protected;
  if (keeps(path, t)) return CleanAction::Kept;
  return std::nullopt;
}

bool RemovalRules::keeps_entry(const base::Target& t, const struct stat& own) const {
  struct stat folder;
  if (::fstat(t.parent.get(), &folder) != 0) return true;  // not known: not touched
  // Any reason counts, a mount inside or an unsearchable tree included, because a companion may go
  // to the Trash in one rename.
  return held_back(t, own, folder, Asker::RequestOrCompanion).has_value();
}

// Both functions hold kept and why by reference, so the two must outlive the returned value.
RemoverRefusal remover_refusal(const KeptEntries& kept, std::optional<CleanAction>& why) {
  RemoverRefusal r;
  r.by_name = [&kept, &why](const std::string& folder, const struct stat& folder_status, const std::string& name) {
    if (kept.is(folder_status) || kept.named(folder_status, name))
      why = CleanAction::Kept;
    else if (is_protected_entry(folder, folder_status, name))
      why = CleanAction::Protected;
    // Answers from why, not from this entry alone: a reason left over from an earlier entry
    // refuses the next one too, so the caller has to clear it between entries.
    return why.has_value();
  };
  if (!kept.ids.empty())
    r.by_identity = [&kept, &why](const struct stat& own) {
      if (kept.is(own)) why = CleanAction::Kept;
      return why.has_value();
    };
  return r;
}

std::optional<RemovalRules::Companion> RemovalRules::open_companion(const std::string& path) const {
  auto c = open_inside(path);
  // Runs left to right and stops at the first refusal, so the tree search in keeps_entry is
  // reached only when the rest has passed.
  if (!c || names_refused(path, c->target) || view_refusal(c->target) || drive_changed(path, c->target) ||
      drive_unseen(path, c->target) || keeps_entry(c->target, c->own))
    return std::nullopt;
  return c;
}

std::optional<CleanAction> RemovalRules::view_refusal(const base::Target& t) const {
  if (keep.empty()) return std::nullopt;
  const uint64_t mount = base::mount_of(t.parent.get());
  // Made since the table was read, or having taken over a listed mount's
  // id: what it shows is not known.
  if (!views.listed(mount)) return CleanAction::OtherView;
  if (!views.any() || mount == views.home_mount()) return std::nullopt;
  auto spelled = views.spellings(t.resolved, mount);
  if (!spelled) return CleanAction::OtherView;
  for (const auto& s : *spelled)
    if (keep_index.touches(s) || real_keep_index.touches(s)) return CleanAction::Kept;
  return std::nullopt;
}

// False also whenever something cannot be told: the folder's status, its path, or what its mount
// shows.
bool RemovalRules::may_hold_trash(int top_fd, const std::string& trash_name) const {
  if (keep.empty()) return true;
  if (folder_or_above_is_kept(top_fd, kept)) return false;
  struct stat top;
  if (::fstat(top_fd, &top) != 0 || kept.named(top, trash_name)) return false;
  const std::string top_path = base::folder_path(top_fd);
  if (top_path.empty()) return false;
  std::vector<std::string> spelled{top_path};
  const uint64_t mount = base::mount_of(top_fd);
  if (!views.listed(mount)) return false;
  if (views.any() && mount != views.home_mount()) {
    auto more = views.spellings(top_path, mount);
    if (!more) return false;
    spelled.insert(spelled.end(), more->begin(), more->end());
  }
  for (const auto& s : spelled) {
    const std::string trash = base::joined(s, trash_name);
    // Asks keeps, not touches: a kept file inside the Trash folder does not bar the folder itself,
    // and keeps_trash_entry guards that file.
    if (keep_index.keeps(trash) || real_keep_index.keeps(trash)) return false;
    if (keeps_folded(trash, false)) return false;
  }
  return true;
}

bool RemovalRules::keeps_trash_entry(int dir_fd, const std::string& real_dir, const std::string& name,
                                     const struct stat& own) const {
  if (keep.empty()) return false;
  base::Target t;
  // The target closes its descriptor when it goes, so it gets a duplicate and the caller's dir_fd
  // stays open.
  t.parent = base::Fd(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  t.name = name;
  t.resolved = base::join(real_dir, name);
  if (!t.parent.valid()) return true;
  // OtherView counts as kept here as well, since any value from view_refusal makes this true.
  if (keeps(t.resolved, t) || view_refusal(t)) return true;
  struct stat folder;
  if (::fstat(t.parent.get(), &folder) != 0) return true;
  return held_back(t, own, folder, Asker::TrashEntry).has_value();
}

namespace {

bool on_drive(const std::string& root, const std::string& p, const base::Target& t) {
  // Either side is enough: a link in the home folder that leads onto a drive shows only in
  // t.resolved, a link on the drive that leads off it only in p.
  return base::strictly_under(p, root) || base::strictly_under(t.resolved, root);
}

}  // namespace

bool RemovalRules::drive_unseen(const std::string& p, const base::Target& t) const {
  for (const auto& d : drives)
    if (on_drive(d.path, p, t) && !seen.covers(d.path, d.identity, p, t.resolved)) return true;
  return false;
}

bool RemovalRules::drive_changed(const std::string& p, const base::Target& t) const {
  for (const auto& d : drives) {
    if (!on_drive(d.path, p, t)) continue;
    struct stat st;
    if (!d.fd.valid() || ::fstat(t.parent.get(), &st) != 0) return true;
    // If the root was mount 41 when the rules were built and the opened folder is now on mount 57,
    // the path is refused; so is a path on a further mount below the root.
    if (base::mount_of(t.parent.get()) != d.mount || static_cast<uint64_t>(st.st_dev) != d.device) return true;
  }
  return false;
}

}  // namespace removal
