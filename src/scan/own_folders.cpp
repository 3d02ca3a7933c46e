/*
 * Decides whether a folder leads into the user's own folders, by identity and by path. The
 * constructor records each named folder's real path, its device and inode, and those of the
 * folders above it. reached_by asks the identities first, then the real path, and the mount
 * spellings last.
 */
#include "scan/own_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptors.h"
#include "base/paths.h"

namespace scan {

OwnFolders::OwnFolders(const platform::OwnFolders& named, MountViews views) : views_(std::move(views)) {
  auto add = [&](const std::string& folder, bool personal) {
    if (folder.empty() || folder[0] != '/') return;
    std::string real = base::real_path_or_same(folder);
    struct stat st {};
    // A folder that cannot be read gets no identity and is matched by its path alone.
    if (::stat(real.c_str(), &st) == 0) ids_.insert(id_of(st));
    for (std::string up = base::parent(real); !up.empty(); up = base::parent(up)) {
      if (::stat(up.c_str(), &st) == 0) above_.insert(id_of(st));
      if (up == "/") break;
    }
    folders_.push_back({std::move(real), personal});
  };
  for (const auto& f : named.kept_whole) add(f, false);
  for (const auto& f : named.personal) add(f, true);
}

OwnFolders OwnFolders::of(const std::string& home) {
  return OwnFolders(platform::own_folders(home), MountViews::current(home));
}

bool OwnFolders::reached_by_path(const std::string& real) const {
  for (const Folder& f : folders_) {
    // With "/home/u/Docs" named, "/home/u" is reached because a walk of it would enter Docs;
    // "/home/u/Docs/x" is reached only when Docs is personal.
    if (real == f.real || real == "/" || base::strictly_under(f.real, real)) return true;
    if (f.personal && base::strictly_under(real, f.real)) return true;
  }
  return false;
}

bool OwnFolders::reached_by(const std::string& folder) const {
  base::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
  if (ids_.count(id_of(st)) || above_.count(id_of(st))) return true;
  const std::string real = base::real_path_or_same(folder);
  if (reached_by_path(real)) return true;
  // A bind mount of a folder inside one of them shows another folder's
  // identity: the mount table tells which, as another spelling of the path.
  if (!views_.any()) return false;
  // With "/home/u/Docs/x" bound at "/mnt/c", neither the identity nor "/mnt/c" matches; the other
  // spelling does if Docs is personal.
  if (auto spellings = views_.spellings(real, base::mount_of(fd.get())))
    for (const std::string& other : *spellings)
      if (reached_by_path(other)) return true;
  return false;
}

}  // namespace scan
