#include "scan/mount_views.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/descriptors.h"
#include "base/paths.h"

namespace scan {

namespace {

// Past this many spellings of one path, the mounts are not an ordinary
// system's: the spellings are not known.
constexpr size_t kMaxSpellings = 256;

// The mount seen at `point` and the identity of its top folder, read
// without following a link at the end, starting an automount or asking a
// remote file system.
std::optional<std::pair<uint64_t, EntryId>> top_at(const std::string& point) {
  struct statx sx;
  if (::statx(AT_FDCWD, point.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
              STATX_INO | STATX_MNT_ID, &sx) != 0 ||
      (sx.stx_mask & (STATX_INO | STATX_MNT_ID)) != (STATX_INO | STATX_MNT_ID))
    return std::nullopt;
  return std::pair{static_cast<uint64_t>(sx.stx_mnt_id),
                   EntryId{static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino}};
}

// `rest` (relative) below the folder `root` of a file system, relative to
// that file system's top.
std::string in_file_system(const std::string& root, const std::string& rest) {
  const std::string whole = base::joined(root, rest);
  return whole.substr(whole.find_first_not_of('/') == std::string::npos ? whole.size() : whole.find_first_not_of('/'));
}

}  // namespace

MountViews::MountViews(std::vector<platform::Mount> mounts, uint64_t home_mount)
    : mounts_(std::move(mounts)), home_mount_(home_mount) {
  std::set<uint64_t> devices;
  for (const auto& m : mounts_)
    if (m.opaque || !m.layers.empty() || !devices.insert(m.device).second) any_ = true;
  for (size_t i = 0; i < mounts_.size(); ++i) {
    if (mounts_[i].layers.empty()) continue;
    Overlay o;
    o.index = i;
    for (const auto& layer : mounts_[i].layers) {
      if (layer.empty() || layer[0] != '/') continue;
      o.layers.push_back(layer);
      std::string real = base::real_path_or_same(layer);
      if (real != layer) o.layers.push_back(std::move(real));
    }
    overlays_.push_back(std::move(o));
  }
}

MountViews MountViews::current(const std::string& home) {
  const auto& list = platform::services().mounts;
  base::Fd fd(home.empty() ? -1 : ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  MountViews v(list ? list() : std::vector<platform::Mount>{}, fd.valid() ? base::mount_of(fd.get()) : 0);
  v.from_disk_ = true;
  v.tops_.resize(v.mounts_.size());
  // An opaque mount's top is not read (a share may not answer); nothing on
  // it is cleaned while the keep list holds entries anyway.
  for (size_t i = 0; i < v.mounts_.size(); ++i) {
    const platform::Mount& m = v.mounts_[i];
    if (m.opaque && m.id != v.home_mount_) continue;
    if (auto top = top_at(m.point); top && top->first == m.id) v.tops_[i] = top->second;
  }
  // An overlay's top folder is its top folder's (the upper one, else the
  // first lower one) under the same inode number: that one's text is shown
  // to lead there, and the folders lie on its device.
  for (Overlay& o : v.overlays_) {
    const platform::Mount& m = v.mounts_[o.index];
    std::optional<EntryId> top;
    for (size_t j = 0; j < v.mounts_.size() && !top; ++j)
      if (v.mounts_[j].device == m.device && v.mounts_[j].root == "/" && v.tops_[j]) top = v.tops_[j];
    const std::string& first = m.layers.front();
    struct stat st;
    if (top && !first.empty() && first[0] == '/' && ::stat(first.c_str(), &st) == 0 &&
        static_cast<uint64_t>(st.st_ino) == top->second && static_cast<uint64_t>(st.st_dev) != m.device)
      o.device = static_cast<uint64_t>(st.st_dev);
  }
  return v;
}

bool MountViews::listed(uint64_t mount_id) const {
  for (size_t i = 0; i < mounts_.size(); ++i) {
    if (mounts_[i].id != mount_id) continue;
    if (!from_disk_) return true;
    // The id may have passed to another mount since: the one at that point
    // now must be this mount, with the same top folder.
    const auto now = top_at(mounts_[i].point);
    return tops_[i] && now && now->first == mount_id && now->second == *tops_[i];
  }
  return false;
}

std::vector<uint64_t> MountViews::devices_behind(uint64_t mount_id) const {
  const platform::Mount* m = by_id(mount_id);
  for (const Overlay& o : overlays_) {
    if (!m || &mounts_[o.index] != m) continue;
    if (o.device && from_disk_) return {*o.device};
    std::set<uint64_t> all;
    for (const auto& n : mounts_) all.insert(n.device);
    return {all.begin(), all.end()};
  }
  return {};
}

bool MountViews::shown_in_layers(const std::string& path, const platform::Mount& m, const Overlay& o) const {
  if (!from_disk_) return true;
  if (!o.device) return false;
  auto rest = base::below(path, m.point);
  if (!rest) return false;
  // The nearest entry that is there (a keep entry, or a Trash folder, may
  // not be yet): one the overlay makes lies in its upper folder, whose text
  // its top folder showed.
  std::string at = path, in_fs = in_file_system(m.root, *rest);
  struct stat st;
  while (::lstat(at.c_str(), &st) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || at.size() <= m.point.size()) return false;
    at = base::parent(at);
    const size_t slash = in_fs.rfind('/');
    in_fs = slash == std::string::npos ? std::string() : in_fs.substr(0, slash);
  }
  if (static_cast<uint64_t>(st.st_dev) != m.device) return false;
  for (const auto& layer : o.layers) {
    struct stat in;
    if (::lstat(base::joined(layer, in_fs).c_str(), &in) == 0 && static_cast<uint64_t>(in.st_dev) == *o.device &&
        in.st_ino == st.st_ino)
      return true;
  }
  return false;
}

bool MountViews::is_mount_point(const std::string& path) const {
  for (const auto& m : mounts_)
    if (m.point == path) return true;
  return false;
}

std::vector<std::string> MountViews::folding_points() const {
  std::vector<std::string> out;
  for (const auto& m : mounts_)
    if (m.folds_case) out.push_back(m.point);
  return out;
}

const platform::Mount* MountViews::by_id(uint64_t id) const {
  for (const auto& m : mounts_)
    if (m.id == id) return &m;
  return nullptr;
}

const platform::Mount* MountViews::holding(const std::string& path) const {
  const platform::Mount* best = nullptr;
  for (const auto& m : mounts_)
    if (base::below(path, m.point) && (!best || m.point.size() >= best->point.size())) best = &m;
  return best;
}

std::optional<std::vector<std::string>> MountViews::spellings(const std::string& resolved, uint64_t mount_id) const {
  const platform::Mount* start = by_id(mount_id);
  if (!start || start->opaque || !base::below(resolved, start->point)) return std::nullopt;
  std::vector<std::string> out;
  std::set<std::string> seen{resolved};
  std::vector<std::pair<std::string, const platform::Mount*>> work{{resolved, start}};
  bool too_many = false;
  auto add = [&](std::string p) {
    if (!seen.insert(p).second) return;
    if (out.size() >= kMaxSpellings) {
      too_many = true;
      return;
    }
    out.push_back(p);
    work.emplace_back(std::move(p), holding(out.back()));
  };
  while (!work.empty() && !too_many) {
    auto [path, m] = std::move(work.back());
    work.pop_back();
    // An overlay that shows this folder as one of its own.
    for (const Overlay& o : overlays_)
      for (const auto& layer : o.layers)
        if (auto rest = base::below(path, layer)) add(base::joined(mounts_[o.index].point, *rest));
    if (!m || m->opaque) continue;
    auto rest = base::below(path, m->point);
    if (!rest) continue;
    // What an overlay shows lies in its folders, the upper one or a lower:
    // only where one of them is shown to hold it.
    for (const Overlay& o : overlays_) {
      if (&mounts_[o.index] != m) continue;
      if (!shown_in_layers(path, *m, o)) return std::nullopt;
      const std::string in_fs = in_file_system(m->root, *rest);
      for (const auto& layer : o.layers) add(base::joined(layer, in_fs));
    }
    // The same folder of the file system under its other mounts.
    const std::string in_fs = base::joined(m->root, *rest);
    for (const auto& n : mounts_) {
      if (&n == m || n.device != m->device) continue;
      if (auto r = base::below(in_fs, n.root)) add(base::joined(n.point, *r));
    }
  }
  if (too_many) return std::nullopt;
  return out;
}

namespace {

// A bindfs view, whose table entry names the folder it shows as its source.
// bindfs mounts without a subtype, so the type reads plain "fuse" where
// FUSE gives none.
bool names_what_it_shows(const platform::Mount& m) {
  return (m.fs_type == "fuse.bindfs" || m.fs_type == "fuse") && !m.source.empty() && m.source[0] == '/' &&
         m.source.find('\0') == std::string::npos;
}

// Past this many views of views, the table is not an ordinary system's.
constexpr int kMaxSourceHops = 8;

}  // namespace

std::vector<std::string> MountViews::through_sources(const std::string& resolved, uint64_t mount_id) const {
  std::vector<std::string> out;
  std::string path = resolved;
  const platform::Mount* m = by_id(mount_id);
  for (int hop = 0; hop < kMaxSourceHops && m && names_what_it_shows(*m); ++hop) {
    auto rest = base::below(path, m->point);
    if (!rest) break;
    out.push_back(base::joined(m->source, *rest));
    path = base::real_path_or_same(out.back());
    if (path != out.back()) out.push_back(path);
    m = holding(path);
  }
  return out;
}

EntryId id_of(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

}  // namespace scan
