// The scan's rule for a catalogue row's folder: it is walked only when
// where it really is keeps off the user's own folders (platform::OwnFolders).
// A cache's name can lead anywhere (a link, an XDG variable, a bind mount),
// and a row offers what it finds as that cache, often preselected.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "scan/mount_views.h"

namespace scan {

class OwnFolders {
 public:
  OwnFolders() = default;
  // The folders as named, looked up where they really are and by identity
  // now; `views` spells a row folder through the other mounts that show it.
  OwnFolders(const platform::OwnFolders& named, MountViews views);
  // For this home, through the platform's hook and the mounts listed now.
  static OwnFolders of(const std::string& home);

  // Whether `folder` leads into them: where it really is, or under another
  // mount's spelling of it, it is or holds one of them, or lies in one of
  // the personal ones; or it is, by device and inode, one of them or a
  // folder above one (a bind mount of it). A folder that does not exist
  // leads nowhere.
  bool reached_by(const std::string& folder) const;

 private:
  bool reached_by_path(const std::string& real) const;

  struct Folder {
    std::string real;
    bool personal = false;
  };
  std::vector<Folder> folders_;
  std::set<EntryId> ids_;    // each folder's own
  std::set<EntryId> above_;  // each folder above one of them, up to "/"
  MountViews views_;
};

}  // namespace scan
