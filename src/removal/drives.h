// The drives a clean may act on: those the page's paths came from.
#pragma once

#include <string>
#include <vector>

namespace removal {

// The drives the page's paths came from: each drive a scan searched, and
// each drive folder Explore Disk listed, with the identity of that mounting
// of its file system then (platform::Services::mounting_identity). A path
// on a drive is cleaned only where the drive mounted there now is one of
// them: another stick with the same name, at the same place, shows other
// files under the same paths.
struct SeenDrives {
  // A drive root, or a folder on a drive, and what lies in it came from
  // the mounting `identity`.
  struct Seen {
    std::string path;
    std::string identity;
  };
  std::vector<Seen> scanned;   // by the last completed scan: drives it searched, Trash folders it measured
  std::vector<Seen> explored;  // folders Explore Disk listed

  // Whether the path (as written `path`, or where it really is,
  // `resolved`), which lies on the drive at `root` mounted now as
  // `identity`, came from that mounting: it lies in a folder of that drive
  // (or the drive) that the scan or Explore Disk reported from then.
  bool covers(const std::string& root, const std::string& identity, const std::string& path,
              const std::string& resolved) const;
  // Whether a listing of `folder` on that drive came from that mounting:
  // the scan reported from it, or Explore Disk listed that very folder.
  bool listed(const std::string& root, const std::string& identity, const std::string& folder) const;
};

}  // namespace removal
