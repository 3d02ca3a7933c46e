#include "removal/kept_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "removal/lossy_names.h"

namespace removal {

bool KeptEntries::named(const struct stat& folder, const std::string& name) const {
  if (names.empty()) return false;
  if (names.count({scan::id_of(folder), name})) return true;
  // A kept name that holds U+FFFD also names each entry that reads as it.
  return lossy_names && !base::is_valid_utf8(name) && names.count({scan::id_of(folder), base::lossy_utf8(name)}) > 0;
}

KeepOnDisk read_keep_list(const std::vector<std::string>& keep_as_sent) {
  KeepOnDisk out;
  KeptEntries& kept = out.kept;
  struct stat root;
  const bool root_known = ::stat("/", &root) == 0;
  // Keep entries share their folders: each is read once, and where it
  // really is worked out once when needed.
  struct Folder {
    std::optional<scan::EntryId> id;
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
        it->second.id = scan::id_of(st);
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
    if (there && root_known && scan::id_of(st) == scan::id_of(root)) continue;  // really "/"
    if (there) {
      kept.ids.insert(scan::id_of(st));
      if (S_ISDIR(st.st_mode)) kept.folders.insert(scan::id_of(st));
    }
    if (named) kept.ids.insert(scan::id_of(own));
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
    if (kept.folders.count(scan::id_of(st))) return true;
    if (up.size() >= 3 * 64) {
      base::Fd next(::openat(from.valid() ? from.get() : dir_fd, up.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next.valid()) return false;
      from = std::move(next);
      up.clear();
    }
    up += up.empty() ? ".." : "/..";
    struct stat above;
    if (::fstatat(from.valid() ? from.get() : dir_fd, up.c_str(), &above, 0) != 0 || scan::id_of(above) == scan::id_of(st))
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

}  // namespace removal
