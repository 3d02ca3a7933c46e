// The clean's whitelist bases (the home folder and the scannable volume
// roots) as they really are on disk, every link resolved: one rule for the
// clean and the scan. The clean removes only what lies, on disk, inside
// them; the scan walks a root folder for findings only when where that
// folder really is lies there too, so it never offers what the clean would
// refuse (a folder linked to another place outside the home folder is not
// scanned). RemovalRules adds the keep list, for the clean and its tidies.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/remove.h"

namespace scan {

struct RealBases {
  std::string home;
  std::vector<std::string> roots;

  static RealBases of(const std::string& home, const std::vector<std::string>& roots);

  // Whether a path whose folders are already resolved passes the whitelist.
  bool allows(std::string_view resolved) const;
  // Whether the scan may walk this root folder for findings: where it really
  // is must be the home folder, a volume root, or a place allows() admits.
  bool may_walk(const std::string& root) const;
};

// The whitelist and the keep list as one clean applies them, each resolved
// once to where it really is: what a requested path, and every companion a
// tidy after a removal reaches, must pass before anything is moved or
// removed.
struct RemovalRules {
  std::string home;                     // as HOME gives it
  std::vector<std::string> roots;       // the scannable volume roots
  RealBases real;                       // both as they really are
  std::vector<std::string> keep;        // as the page sent them
  std::vector<std::string> real_keep;   // real_keep_entries(keep)

  RemovalRules(std::string home, std::vector<std::string> roots, std::vector<std::string> keep);
  // For HOME and the volumes `mount` lists now.
  static RemovalRules current(std::vector<std::string> keep = {});

  // The keep list touches the path as written, or where its open folder
  // really is, under either spelling of the keep entries.
  bool keeps(const std::string& path, const base::Target& t) const;

  // A path a tidy reaches, opened: it passes the whitelist as written and
  // where its folder really is, and its own status (a final link not
  // followed) could be read. Nothing otherwise.
  struct Companion {
    base::Target target;
    struct stat own;
  };
  std::optional<Companion> open_inside(const std::string& path) const;
  // open_inside, and the keep list does not touch it: a tidy's companion,
  // ready to be moved or removed.
  std::optional<Companion> open_companion(const std::string& path) const;
};

}  // namespace scan
