#include "scan/removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/remove.h"
#include "base/text.h"
#include "scan/keep_list.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"

namespace removal {

namespace {

constexpr const char* kProtectedNames[] = {
    "globalStorage/state.vscdb",
    "globalStorage/state.vscdb.backup",
    "claude-code-sessions",
};

bool is_gone(int code) { return code == ENOENT || code == ENOTDIR; }

// The rest of `path` below `folder` ("" for the folder itself), both
// written plainly; nothing when the path does not lie there.
std::optional<std::string> below(const std::string& path, const std::string& folder) {
  if (path == folder) return std::string();
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return std::nullopt;
  if (folder.back() == '/') return path.substr(folder.size());
  if (path[folder.size()] != '/') return std::nullopt;
  return path.substr(folder.size() + 1);
}

std::string joined(const std::string& folder, const std::string& rest) {
  return rest.empty() ? folder : base::join(folder, rest);
}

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
  const std::string whole = joined(root, rest);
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
  auto rest = below(path, m.point);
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
    if (::lstat(joined(layer, in_fs).c_str(), &in) == 0 && static_cast<uint64_t>(in.st_dev) == *o.device &&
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
    if (below(path, m.point) && (!best || m.point.size() >= best->point.size())) best = &m;
  return best;
}

std::optional<std::vector<std::string>> MountViews::spellings(const std::string& resolved, uint64_t mount_id) const {
  const platform::Mount* start = by_id(mount_id);
  if (!start || start->opaque || !below(resolved, start->point)) return std::nullopt;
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
        if (auto rest = below(path, layer)) add(joined(mounts_[o.index].point, *rest));
    if (!m || m->opaque) continue;
    auto rest = below(path, m->point);
    if (!rest) continue;
    // What an overlay shows lies in its folders, the upper one or a lower:
    // only where one of them is shown to hold it.
    for (const Overlay& o : overlays_) {
      if (&mounts_[o.index] != m) continue;
      if (!shown_in_layers(path, *m, o)) return std::nullopt;
      const std::string in_fs = in_file_system(m->root, *rest);
      for (const auto& layer : o.layers) add(joined(layer, in_fs));
    }
    // The same folder of the file system under its other mounts.
    const std::string in_fs = joined(m->root, *rest);
    for (const auto& n : mounts_) {
      if (&n == m || n.device != m->device) continue;
      if (auto r = below(in_fs, n.root)) add(joined(n.point, *r));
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
    auto rest = below(path, m->point);
    if (!rest) break;
    out.push_back(joined(m->source, *rest));
    path = base::real_path_or_same(out.back());
    if (path != out.back()) out.push_back(path);
    m = holding(path);
  }
  return out;
}

bool is_protected_entry(const std::string& folder, const struct stat&, const std::string& name) {
  for (const char* protected_name : kProtectedNames)
    if (name == protected_name || folder + "/" + name == protected_name) return true;
  return false;
}

bool is_protected(const std::string& path) {
  const std::string p = base::normalize_for_compare(path);
  for (const std::string_view name : kProtectedNames) {
    if (p == name) return true;
    // The name as a whole last part, or whole parts inside the path.
    for (size_t at = p.find(name); at != std::string::npos; at = p.find(name, at + 1))
      if (at > 0 && p[at - 1] == '/' && (at + name.size() == p.size() || p[at + name.size()] == '/')) return true;
  }
  return false;
}

EntryId id_of(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

bool KeptEntries::named(const struct stat& folder, const std::string& name) const {
  if (names.empty()) return false;
  if (names.count({id_of(folder), name})) return true;
  // A kept name that holds U+FFFD also names each entry that reads as it.
  return lossy_names && !base::is_valid_utf8(name) && names.count({id_of(folder), base::lossy_utf8(name)}) > 0;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The names of an absolute path, "" and "." left out.
std::vector<std::string> names_of(const std::string& path) {
  std::vector<std::string> out;
  for (auto& name : base::split(path, "/"))
    if (!name.empty() && name != ".") out.push_back(std::move(name));
  return out;
}

// The names in the open folder `dir` that are not valid UTF-8 and read as
// `name` once their bad bytes become U+FFFD, until `enough` says so. False
// when the folder could not be listed whole.
template <class Enough>
bool each_lossy_twin(int dir, const std::string& name, Enough enough, std::vector<std::string>& twins) {
  if (::lseek(dir, 0, SEEK_SET) != 0) return false;
  alignas(struct dirent64) char buf[32768];
  return base::for_each_entry(dir, buf, sizeof buf, [&](const char* e, unsigned char) {
           if (!enough() && !base::is_valid_utf8(e) && base::lossy_utf8(e) == name) twins.push_back(e);
         }) == 0;
}

// The other spellings on disk of a keep entry whose names hold U+FFFD: the
// page shows an entry whose name is not valid UTF-8 with U+FFFD in place of
// its bad bytes, so each such name stands for itself and for every entry of
// its folder (links on the way followed, as the entry names them) whose name
// reads as it after that substitution. At most kMaxLossySpellings of them.
constexpr size_t kMaxLossySpellings = 64;
std::vector<std::string> other_spellings(const std::string& entry) {
  std::vector<std::string> out;
  if (entry.empty() || entry[0] != '/' || !base::contains(entry, kReplacement) ||
      entry.find('\0') != std::string::npos)
    return out;
  const std::vector<std::string> names = names_of(entry);
  // Each spelling so far: its text, its folder open, and whether it is the
  // entry's own.
  struct Way {
    std::string text;
    base::Fd dir;
    bool own;
  };
  std::vector<Way> ways;
  ways.push_back({"", base::Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), true});
  for (size_t i = 0; i < names.size() && !ways.empty(); ++i) {
    const std::string& name = names[i];
    const bool last = i + 1 == names.size();
    std::vector<Way> next;
    for (Way& way : ways) {
      std::vector<std::pair<std::string, bool>> here{{name, way.own}};
      if (base::contains(name, kReplacement) && way.dir.valid()) {
        std::vector<std::string> twins;
        (void)each_lossy_twin(way.dir.get(), name, [&] { return twins.size() >= kMaxLossySpellings; }, twins);
        for (auto& twin : twins) here.push_back({std::move(twin), false});
      }
      for (auto& [spelled, own] : here) {
        std::string text = way.text + "/" + spelled;
        if (last) {
          if (!own && out.size() < kMaxLossySpellings) out.push_back(text + (entry.back() == '/' ? "/" : ""));
          continue;
        }
        base::Fd dir(way.dir.valid() ? ::openat(way.dir.get(), spelled.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : -1);
        // The entry's own spelling goes on as text even where it names
        // nothing: only what lies below it could differ.
        if (dir.valid() || own) next.push_back({std::move(text), std::move(dir), own});
        if (next.size() > kMaxLossySpellings) break;
      }
    }
    ways = std::move(next);
  }
  return out;
}

}  // namespace

KeepOnDisk read_keep_list(const std::vector<std::string>& keep_as_sent) {
  KeepOnDisk out;
  KeptEntries& kept = out.kept;
  struct stat root;
  const bool root_known = ::stat("/", &root) == 0;
  // Keep entries share their folders: each is read once, and where it
  // really is worked out once when needed.
  struct Folder {
    std::optional<EntryId> id;
    int error = 0;
    bool resolved = false;
    std::optional<std::string> real;
  };
  std::map<std::string, Folder> folders;
  auto folder_of = [&](const std::string& folder) -> Folder& {
    auto [it, fresh] = folders.try_emplace(folder);
    struct stat st;
    if (fresh) {
      if (::stat(folder.c_str(), &st) == 0)
        it->second.id = id_of(st);
      else
        it->second.error = errno;
    }
    return it->second;
  };
  auto real_of = [&](const std::string& folder) -> const std::optional<std::string>& {
    Folder& f = folder_of(folder);
    if (!f.resolved) {
      f.resolved = true;
      if (char* real = ::realpath(folder.c_str(), nullptr)) {
        f.real = real;
        std::free(real);
      }
    }
    return f.real;
  };
  auto add_name = [&](const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || folder.empty()) return;
    if (const Folder& f = folder_of(folder); f.id) kept.names.insert({*f.id, name});
  };
  // Each entry, and what it also names on disk where its names hold U+FFFD.
  std::vector<std::string> widened;
  for (const auto& entry : keep_as_sent)
    if (base::contains(entry, kReplacement)) {
      if (!kept.lossy_names) widened = keep_as_sent;
      kept.lossy_names = true;
      for (auto& other : other_spellings(entry)) widened.push_back(std::move(other));
    }
  const std::vector<std::string>& keep = kept.lossy_names ? widened : keep_as_sent;
  for (const auto& entry : keep) {
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) continue;
    const std::string folder = base::parent(entry);
    const std::string name = base::file_name(entry);
    const bool plain_name = !name.empty() && name != "." && name != "..";
    // Nothing bears any name in a folder that is not there.
    if (!folder.empty()) {
      const int e = folder_of(folder).error;
      if (e == ENOENT || e == ENOTDIR) continue;
    }
    struct stat own, st;
    const bool named = ::lstat(entry.c_str(), &own) == 0;
    const int lstat_error = named ? 0 : errno;
    const bool link = named && S_ISLNK(own.st_mode);

    // Where it really is. A last name that is no link adds itself to where
    // its folder really is, which is what resolving the whole entry gives;
    // where nothing bears the name, resolving the whole entry fails too.
    std::optional<std::string> whole;
    if (named && plain_name && entry.back() != '/' && !link && !folder.empty() && real_of(folder) &&
        real_of(folder)->size() + 1 + name.size() < PATH_MAX) {
      out.real.push_back(base::join(*real_of(folder), name));
    } else {
      if (lstat_error != ENOENT) {
        if (char* real = ::realpath(entry.c_str(), nullptr)) {
          whole = real;
          std::free(real);
        }
      }
      if (whole)
        out.real.push_back(*whole);
      else if (plain_name && !folder.empty() && real_of(folder))
        out.real.push_back(base::join(*real_of(folder), name));
    }

    // By identity: what it leads to is what it names, unless that is a link.
    const bool there = named && (link ? ::stat(entry.c_str(), &st) == 0 : (st = own, true));
    if (there && root_known && id_of(st) == id_of(root)) continue;  // really "/"
    if (there) {
      kept.ids.insert(id_of(st));
      if (S_ISDIR(st.st_mode)) kept.folders.insert(id_of(st));
    }
    if (named) kept.ids.insert(id_of(own));
    add_name(folder, name);
    // A link names what it leads to as well, in the folder that holds that.
    if (link) {
      const std::string real = whole ? *whole : entry;
      if (real != entry) add_name(base::parent(real), base::file_name(real));
    }
  }
  return out;
}

bool folder_or_above_is_kept(int dir_fd, const KeptEntries& kept) {
  if (kept.folders.empty()) return false;
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return false;
  // Each folder above is read as "..", "../.." and so on from the open
  // folder, one status read a level; before that path grows long, the
  // folder reached becomes the new starting point.
  base::Fd from;
  std::string up;
  for (int hops = 0; hops < 4096; ++hops) {
    if (kept.folders.count(id_of(st))) return true;
    if (up.size() >= 3 * 64) {
      base::Fd next(::openat(from.valid() ? from.get() : dir_fd, up.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next.valid()) return false;
      from = std::move(next);
      up.clear();
    }
    up += up.empty() ? ".." : "/..";
    struct stat above;
    if (::fstatat(from.valid() ? from.get() : dir_fd, up.c_str(), &above, 0) != 0 || id_of(above) == id_of(st))
      return false;
    st = above;
  }
  return false;
}

TreeSearch search_tree(int dir_fd, const std::string& dir_name, const KeptEntries& kept,
                       const base::Refusal& refuse) {
  base::Fd top(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) return {.error = errno};
  const uint64_t mount = base::mount_of(top.get());
  base::FolderWalk walk(std::move(top), dir_name);
  struct Listing {
    std::vector<base::DirEntry> entries;
    size_t next = 0;
  };
  std::vector<Listing> listings(1);
  if (int e = base::read_entries(walk.fd(), listings.back().entries)) return {.error = e};
  for (;;) {
    Listing& here = listings.back();
    if (here.next == here.entries.size()) {
      if (walk.depth() == 0) return {};
      if (int e = walk.up()) return {.error = e};
      listings.pop_back();
      continue;
    }
    const base::DirEntry e = here.entries[here.next++];
    if (refuse && refuse(walk.name(), walk.status(), e.name)) return {.found = true};
    if (kept.named(walk.status(), e.name)) return {.kept = true};
    unsigned char type = e.type;
    if (type == DT_UNKNOWN || !kept.ids.empty()) {
      struct stat st;
      if (::fstatat(walk.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return {.error = errno};
        continue;
      }
      if (kept.is(st)) return {.kept = true};
      type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) continue;
    if (int err = walk.down(e.name)) {
      // Gone, or no longer a folder: nothing under it to search.
      if (err == ENOENT || err == ENOTDIR || err == ELOOP) continue;
      if (err == base::kFolderLoop) return {.mount = true};  // only a mount leads back
      return {.error = err};
    }
    if (base::mount_of(walk.fd()) != mount) return {.mount = true};
    listings.emplace_back();
    if (int err = base::read_entries(walk.fd(), listings.back().entries)) return {.error = err};
  }
}

namespace {

// What the keep list by identity and the protected names say of an opened
// entry (`own` its status, `folder` that of the folder holding it), when
// they hold it back: kept under a name no text shows (a bind mount), as the
// entry itself, its name in its folder (saved over since the clean began)
// or a folder it lies in; or, for a folder, holding a protected or kept
// entry at any depth, or a tree that cannot be searched whole (`error`): the
// Trash would take what could not be seen.
struct Held {
  CleanAction action;  // Kept, Protected or Unsearchable
  base::IoError error;
};
std::optional<Held> held_back(const base::Target& t, const struct stat& own, const struct stat& folder,
                              const KeptEntries& kept) {
  if (kept.is(own) || kept.named(folder, t.name) || folder_or_above_is_kept(t.parent.get(), kept))
    return Held{CleanAction::Kept, {}};
  if (!S_ISDIR(own.st_mode)) return std::nullopt;
  // A folder that cannot be opened cannot be searched either, though the
  // Trash could still take it (a rename needs no listing).
  base::Fd dir(::openat(t.parent.get(), t.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const TreeSearch search =
      dir.valid() ? search_tree(dir.get(), t.name, kept, is_protected_entry) : TreeSearch{.error = errno};
  if (search.found) return Held{CleanAction::Protected, {}};
  if (search.kept) return Held{CleanAction::Kept, {}};
  // The remover would leave it whole, the Trash would carry the mount
  // along where emptying it could not remove it.
  if (search.mount) return Held{CleanAction::MountInside, base::IoError{0, base::kMountInsideText}};
  if (search.error) return Held{CleanAction::Unsearchable, base::io_error(search.error)};
  return std::nullopt;
}

}  // namespace

RemovalRules::RemovalRules(std::string home_in, std::vector<std::string> roots_in, std::vector<std::string> keep_in)
    : RemovalRules(home_in, std::move(roots_in), std::move(keep_in), MountViews::current(home_in)) {}

RemovalRules::RemovalRules(std::string home_in, std::vector<std::string> roots_in, std::vector<std::string> keep_in,
                           MountViews views_in)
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
  auto mount_at_path = [](const std::string& path, int flags) {
    base::Fd fd(::open(path.c_str(), O_PATH | O_CLOEXEC | flags));
    return fd.valid() ? base::mount_of(fd.get()) : 0;
  };
  // Entries of overlays whose folders are not known: the entry in the
  // folder is the one under the same inode number, on one of these devices.
  std::vector<std::pair<std::string, std::vector<uint64_t>>> by_number;
  for (size_t i = 0, n = views.any() ? real_keep.size() : 0; i < n; ++i) {
    const std::string& r = real_keep[i];
    uint64_t mount = 0;
    if (views.is_mount_point(r)) {
      mount = mount_at_path(r, 0);
    } else {
      const std::string folder = base::parent(r);
      auto [it, fresh] = folder_mounts.try_emplace(folder, 0);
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
  real_keep_is_keep = real_keep_index == keep_index;
  if (!keep.empty()) folding_points = views.folding_points();
  if (!folding_points.empty()) {
    std::vector<std::string> folded_keep;
    for (const auto* list : {&keep, &real_keep})
      for (const auto& entry : *list)
        if (auto f = folded(base::normalize_for_compare(entry))) folded_keep.push_back(std::move(*f));
    folded_keep_index = scan::KeepIndex(folded_keep);
  }
  kept = std::move(on_disk.kept);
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
      d.fd = base::Fd();
    }
    drives.push_back(std::move(d));
  }
}

RemovalRules RemovalRules::current(std::vector<std::string> keep) {
  auto h = scan::home_dir();
  return RemovalRules(h ? *h : std::string(), scan::scannable_volume_roots(), std::move(keep));
}

std::optional<std::string> RemovalRules::folded(const std::string& path) const {
  // The deepest such mount point the path lies under; the folders above it
  // tell case apart.
  const std::string* point = nullptr;
  for (const auto& p : folding_points)
    if (below(path, p) && (!point || p.size() > point->size())) point = &p;
  if (!point) return std::nullopt;
  return joined(*point, base::fold_case(*below(path, *point)));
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
  auto f = folded(base::normalize_for_compare(path));
  return f && (touching ? folded_keep_index.touches(*f) : folded_keep_index.keeps(*f));
}

std::optional<RemovalRules::Companion> RemovalRules::open_inside(const std::string& path) const {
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
  return held_back(t, own, folder, kept).has_value();
}

RemoverRefusal remover_refusal(const KeptEntries& kept, std::optional<CleanAction>& why) {
  RemoverRefusal r;
  r.by_name = [&kept, &why](const std::string& folder, const struct stat& folder_status, const std::string& name) {
    if (kept.is(folder_status) || kept.named(folder_status, name))
      why = CleanAction::Kept;
    else if (is_protected_entry(folder, folder_status, name))
      why = CleanAction::Protected;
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
    const std::string trash = joined(s, trash_name);
    if (keep_index.keeps(trash) || real_keep_index.keeps(trash)) return false;
    if (keeps_folded(trash, false)) return false;
  }
  return true;
}

bool RemovalRules::holds_kept(const base::Target& t, const struct stat& own) const {
  if (keep.empty()) return false;
  if (keeps(t.resolved, t) || view_refusal(t)) return true;
  struct stat folder;
  if (::fstat(t.parent.get(), &folder) != 0) return true;
  if (kept.is(own) || kept.named(folder, t.name) || folder_or_above_is_kept(t.parent.get(), kept)) return true;
  if (!S_ISDIR(own.st_mode)) return false;
  base::Fd dir(::openat(t.parent.get(), t.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return errno != ENOENT;
  const TreeSearch search = search_tree(dir.get(), t.name, kept, {});
  return search.kept || search.error != 0;
}

namespace {

bool on_drive(const RemovalRules::DriveRoot& d, const std::string& p, const base::Target& t) {
  return base::strictly_under(p, d.path) || base::strictly_under(t.resolved, d.path);
}

bool at_or_under(const std::string& path, const std::string& folder) {
  return path == folder || base::strictly_under(path, folder);
}

}  // namespace

bool SeenDrives::covers(const std::string& root, const std::string& identity, const std::string& path,
                        const std::string& resolved) const {
  if (identity.empty()) return false;
  for (const auto* list : {&scanned, &explored})
    for (const auto& s : *list)
      if (s.identity == identity && at_or_under(s.path, root) &&
          (base::strictly_under(path, s.path) || base::strictly_under(resolved, s.path)))
        return true;
  return false;
}

bool SeenDrives::listed(const std::string& root, const std::string& identity, const std::string& folder) const {
  if (identity.empty()) return false;
  for (const auto& s : scanned)
    if (s.identity == identity && at_or_under(s.path, root) && at_or_under(folder, s.path)) return true;
  for (const auto& s : explored)
    if (s.identity == identity && s.path == folder && at_or_under(folder, root)) return true;
  return false;
}

bool RemovalRules::drive_unseen(const std::string& p, const base::Target& t) const {
  for (const auto& d : drives)
    if (on_drive(d, p, t) && !seen.covers(d.path, d.identity, p, t.resolved)) return true;
  return false;
}

bool RemovalRules::drive_changed(const std::string& p, const base::Target& t) const {
  for (const auto& d : drives) {
    if (!on_drive(d, p, t)) continue;
    struct stat st;
    if (!d.fd.valid() || ::fstat(t.parent.get(), &st) != 0) return true;
    if (base::mount_of(t.parent.get()) != d.mount || static_cast<uint64_t>(st.st_dev) != d.device) return true;
  }
  return false;
}

namespace {

// Whether a folder on the way of `path` (links followed, as the path names
// them) holds an entry whose name is not valid UTF-8 and reads, with U+FFFD
// in place of its bad bytes, as the path's name there does. The page knows
// that entry only by this text, which names another one (or nothing): the
// path may not be the entry the user was shown. A folder that cannot be
// listed cannot show there is none.
bool names_a_look_alike(const std::string& path) {
  if (path.empty() || path[0] != '/' || !base::contains(path, kReplacement)) return false;
  const std::vector<std::string> names = names_of(path);
  base::Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; dir.valid() && i < names.size(); ++i) {
    const std::string& name = names[i];
    if (base::contains(name, kReplacement)) {
      std::vector<std::string> twins;
      if (!each_lossy_twin(dir.get(), name, [&] { return !twins.empty(); }, twins) || !twins.empty()) return true;
    }
    if (i + 1 < names.size()) dir = base::Fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return false;
}

// What holds back a repository's dead refs beyond its path's text: git
// works inside the repository's folder, which may be a kept folder (or lie
// in one) seen through another mount, or lie on a drive changed since the
// clean began or since the scan. Asked of its .git as it lies in the opened
// folder.
std::optional<CleanAction> repository_refusal(const std::string& repo, const RemovalRules& rules) {
  base::Target t;
  t.parent = base::Fd(::open(repo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!t.parent.valid()) return std::nullopt;  // git finds no repository there either
  const std::string folder = base::folder_path(t.parent.get());
  if (folder.empty()) return CleanAction::Kept;  // where it is cannot be told: not touched
  t.name = ".git";
  t.resolved = base::join(folder, t.name);
  if (auto refused = rules.view_refusal(t)) return refused;
  if (rules.drive_changed(repo, t)) return CleanAction::DriveChanged;
  if (rules.drive_unseen(repo, t)) return CleanAction::DriveUnseen;
  if (folder_or_above_is_kept(t.parent.get(), rules.kept)) return CleanAction::Kept;
  return std::nullopt;
}

}  // namespace

CleanVerdict clean_verdict(const std::string& p, const RemovalRules& rules, bool to_trash) {
  const scan::RealBases& real = rules.real;
  const KeptEntries& kept = rules.kept;
  auto verdict = [](CleanAction action, base::IoError error = {}) {
    CleanVerdict v;
    v.action = action;
    v.error = std::move(error);
    return v;
  };
  // Gone, or a link whose target is gone: nothing to do, nothing to say.
  // Any other failure to read it is reported, so the page does not count it
  // as removed; so is a path that names nothing because a name on the way
  // was not valid text and reached the page with U+FFFD in its place.
  auto not_there = [&](const base::IoError& e) {
    if (!is_gone(e.code)) return verdict(CleanAction::Unreadable, e);
    return verdict(base::contains(p, kReplacement) ? CleanAction::NotText : CleanAction::Gone);
  };

  if (rules.keep_index.touches(p)) return verdict(CleanAction::Kept);
  if (is_protected(p)) return verdict(CleanAction::Protected);

  if (base::starts_with(p, "gitrefs://")) {
    std::string repo = p.substr(10);
    // A kept folder's repository is kept: the clean would also delete its
    // refs and prune what they held.
    const std::string real_repo = base::real_path_or_same(repo);
    if (rules.keep_index.keeps(repo) || rules.real_keep_index.keeps(real_repo)) return verdict(CleanAction::Kept);
    if (rules.keeps_folded(repo, false) || rules.keeps_folded(real_repo, false)) return verdict(CleanAction::Kept);
    // git follows every link on the way: where the repository and its .git
    // really are must pass too.
    if (!rules.whitelist.allows(repo) || !real.allows(base::real_path_or_same(repo)) ||
        !real.allows(base::real_path_or_same(base::join(repo, ".git"))))
      return verdict(CleanAction::Outside);
    if (names_a_look_alike(repo)) return verdict(CleanAction::LookAlike);
    if (auto refused = repository_refusal(repo, rules)) return verdict(*refused);
    CleanVerdict v = verdict(CleanAction::GitRefs);
    v.repo = std::move(repo);
    return v;
  }
  if (base::starts_with(p, "docker://")) return verdict(CleanAction::Docker);
  if (base::starts_with(p, "simctl://") || base::starts_with(p, "simctl-runtime://"))
    return verdict(CleanAction::Simulator);

  if (!rules.whitelist.allows_text(p)) return verdict(CleanAction::Outside);

  // From here on the item is reached through its open folder. That folder
  // may lie somewhere else than the path says (a link on the way): test
  // where it really is against the whitelist too. Both compare the entry
  // itself, read once from that folder, with the folders they guard.
  auto target = base::open_target(p);
  if (!target.ok()) return rules.whitelist.allows(p) ? not_there(target.error()) : verdict(CleanAction::Outside);
  base::Target& t = *target;
  auto own = base::own_status(t);
  const struct stat* entry = own.ok() ? &*own : nullptr;
  if (entry ? !rules.whitelist.allows(p, *entry) || !real.allows(t.resolved, *entry)
            : !rules.whitelist.allows(p) || !real.allows(t.resolved))
    return verdict(CleanAction::Outside);
  // A link on the way can hide a protected name from the path as written,
  // and where it really is may be kept under another spelling (a link on
  // the way, "//", "./"), on either side; or through another mount that
  // shows the same folder.
  if (auto refused = rules.names_refused(p, t)) return verdict(*refused);
  if (auto refused = rules.view_refusal(t)) return verdict(*refused);
  // A drive pulled out, or another put in its place, since the clean began:
  // what the path reaches now is not what was chosen.
  if (rules.drive_changed(p, t)) return verdict(CleanAction::DriveChanged);
  // Another drive at the place of the one the page's paths came from (the
  // same name, as sticks and cards keep their maker's): the same paths name
  // other files.
  if (rules.drive_unseen(p, t)) return verdict(CleanAction::DriveUnseen);

  auto follow = entry ? base::stat_following(t, *entry) : base::stat_following(t);
  if (!follow.ok()) return not_there(follow.error());
  if (names_a_look_alike(p)) return verdict(CleanAction::LookAlike);
  if (!scan::is_safe_path(p)) return verdict(CleanAction::InUse);
  if (!entry) own = base::own_status(t);  // it was not there a moment ago
  if (!own.ok()) return verdict(CleanAction::Unreadable, own.error());
  const struct stat& st = *own;
  struct stat folder;
  if (::fstat(t.parent.get(), &folder) != 0) return verdict(CleanAction::Unreadable, base::io_error(errno));
  // A drive or share mounted right there (a file can be mounted over as a
  // folder can): neither removed nor moved.
  if (!S_ISLNK(st.st_mode) && base::mount_at(t.parent.get(), t.name) != base::mount_of(t.parent.get()))
    return verdict(CleanAction::MountPoint);
  if (auto held = held_back(t, st, folder, kept)) return verdict(held->action, std::move(held->error));
  CleanVerdict v = verdict(to_trash ? CleanAction::Trash : CleanAction::Delete);
  v.status = st;
  v.target = std::move(t);
  return v;
}

}  // namespace removal
