// The mounts as one clean, or one scan, reads them (MountViews), and an entry
// known by its identity rather than by any of its names (EntryId).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace scan {

// An entry by device and inode: the same file under any name, bind mounts
// included.
using EntryId = std::pair<uint64_t, uint64_t>;
// Looked up for every entry a clean's remover and searches meet: by hash.
struct EntryIdHash {
  size_t operator()(const EntryId& id) const noexcept {
    return std::hash<uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
  }
  size_t operator()(const std::pair<EntryId, std::string>& named) const noexcept {
    return (*this)(named.first) ^ (std::hash<std::string>()(named.second) * 31);
  }
};
using EntryIds = std::unordered_set<EntryId, EntryIdHash>;

EntryId id_of(const struct stat& st);

// The mounts as one clean reads them: a path on one mount is the same folder
// under every mount that shows its file system's folder (a bind mount of it
// or of a folder above it), and an overlay shows its upper and lower
// folders. Identity cannot tell these apart where a view gives its files
// another device (FUSE) or where the kept folder lies above what the view
// shows; the spellings can.
//
// The table's text is the mounter's: an overlay's folders are named as they
// were typed (relative, through a link re-pointed since, through a folder
// moved since), and a mount id passes to another mount once its mount is
// gone. The views the system lists (current) therefore count only what is
// shown on disk: each mount by the identity of its top folder, each
// overlay's folders by the inode numbers its entries keep. Records given
// as such are taken as they stand.
class MountViews {
 public:
  MountViews() = default;
  MountViews(std::vector<platform::Mount> mounts, uint64_t home_mount);
  // The mounts the system lists now, and the mount of the home folder.
  static MountViews current(const std::string& home);

  uint64_t home_mount() const { return home_mount_; }
  // Whether any path can have another spelling, or none be known: some
  // file system is mounted twice, an overlay or an opaque mount is listed.
  // Without, no path needs spelling.
  bool any() const { return any_; }
  // Whether the path is listed as a mount point.
  bool is_mount_point(const std::string& path) const;
  // Where the mounts that fold case are mounted (platform::Mount::folds_case).
  std::vector<std::string> folding_points() const;
  // The path `resolved` (where it really is), which lies on the mount
  // `mount_id`, spelled through every other mount that shows the same
  // folder: the mounts of its file system whose root holds it, the folders
  // of an overlay it lies on, the overlays it is a folder of; and those
  // spellings again, each once. Nothing when what that mount shows is not
  // known (an opaque mount, or one the table does not list; an overlay
  // whose folders, as the table names them, do not hold the entry; more
  // spellings than an ordinary system has).
  std::optional<std::vector<std::string>> spellings(const std::string& resolved, uint64_t mount_id) const;
  // Whether the mount `mount_id` (held by an open descriptor, so its id is
  // its own) is the one the table listed under that id: a mount made since
  // is not, nor one that took over the id of a mount gone since.
  bool listed(uint64_t mount_id) const;
  // The devices whose entries an entry of the mount `mount_id` may be,
  // under the same inode number: an overlay's folders' device, or, where
  // its folders are not known, each device the table lists. Nothing for
  // any other mount.
  std::vector<uint64_t> devices_behind(uint64_t mount_id) const;
  // The path `resolved`, which lies on the bindfs view `mount_id`, spelled
  // through the folder the table names as that view's source (and on, where
  // that folder lies on a bindfs view again). Only ever a keep entry's: a
  // FUSE program writes that field as it likes, so it may make more kept,
  // never let anything go. Nothing for any other mount.
  std::vector<std::string> through_sources(const std::string& resolved, uint64_t mount_id) const;

 private:
  const platform::Mount* by_id(uint64_t id) const;
  const platform::Mount* holding(const std::string& path) const;  // the mount seen at that path
  // Whether the entry at `path` (of the overlay `m`, whose folders are
  // `o`) is found in one of those folders under its inode number.
  struct Overlay;
  bool shown_in_layers(const std::string& path, const platform::Mount& m, const Overlay& o) const;
  std::vector<platform::Mount> mounts_;
  // Each overlay's folders, as the table names them and where they really
  // are; indexes into mounts_. Read from disk: the device they lie on, when
  // the top one is the overlay's top folder's; nothing when not shown.
  struct Overlay {
    size_t index = 0;
    std::vector<std::string> layers;
    std::optional<uint64_t> device;
  };
  std::vector<Overlay> overlays_;
  // Read from disk: each mount's top folder as it was when the table was
  // read (nothing where it could not be read), in the order of mounts_.
  bool from_disk_ = false;
  std::vector<std::optional<EntryId>> tops_;
  uint64_t home_mount_ = 0;
  bool any_ = false;
};

}  // namespace scan
