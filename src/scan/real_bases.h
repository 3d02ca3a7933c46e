// The clean's whitelist bases (the home folder and the scannable volume
// roots) as they really are on disk, every link resolved: one rule for the
// clean and the scan. The clean removes only what lies, on disk, inside
// them; the scan walks a root folder for findings only when where that
// folder really is lies there too, so it never offers what the clean would
// refuse (a folder linked to another place outside the home folder is not
// scanned).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "scan/path_rules.h"

namespace scan {

struct RealBases {
  std::string home;
  std::vector<std::string> roots;
  RemovalWhitelist whitelist;  // of home and roots
  std::string named_home = {};  // the home folder as it was named, trailing slashes dropped

  static RealBases of(const std::string& home, const std::vector<std::string>& roots);

  // Whether a path whose folders are already resolved passes the whitelist.
  bool allows(std::string_view resolved) const;
  // The same, its entry read already (`own`: a final link not followed).
  bool allows(std::string_view resolved, const struct stat& own) const;
  // Whether the scan may walk this root folder for findings: where it really
  // is must be the home folder, a volume root, or a place allows() admits.
  // A folder linked to the home folder (a cache folder linked to "~") is not
  // walked: under its name the whole home would be found again, and offered
  // as that folder's contents.
  bool may_walk(const std::string& root) const;
};

}  // namespace scan
