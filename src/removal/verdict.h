// The verdict on one requested path: the one answer to "may this entry go?"
// for the clean, from the removal rules (removal/rules.h).
//
// For each path, the first rule that applies decides: the keep list (also a
// path that holds a kept path, and the dead git refs of a kept repository),
// the protected names, the item path schemes of the special cleaners, the
// removal whitelist (on the path as written and again on where its folder
// really is), the drive it lies on (the one the clean began with, and the
// one the scan or Explore Disk saw there), existence, a name on the way that reads as another one beside
// it that is not valid text, the in-use rule; what is left is to be moved to
// the Trash or deleted.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/descriptors.h"
#include "base/result.h"
#include "removal/clean_action.h"
#include "removal/rules.h"

namespace removal {

struct CleanVerdict {
  CleanAction action = CleanAction::Gone;
  base::IoError error;
  std::string repo;
  // The folder opened for the checks and the entry's name in it: what is
  // deleted or moved, so a link swapped in on the way since cannot
  // redirect it.
  std::optional<base::Target> target;
  struct stat status {};
};

// The verdict of the safety rules on one path, the first rule that applies
// deciding (see above); `to_trash` when the page asked for the Trash. It
// reads the disk (the path's folder is opened, its entry read, a folder's
// tree searched) and changes nothing.
CleanVerdict clean_verdict(const std::string& path, const RemovalRules& rules, bool to_trash);

}  // namespace removal
