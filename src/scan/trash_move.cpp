#include "scan/trash_move.h"

#include "platform/platform.h"

namespace scan {

base::Status move_to_trash(const std::string& path) {
  const auto& hook = platform::services().move_to_trash;
  base::Status s = hook ? hook(path) : base::Status(base::err("the Trash is not available"));
  if (s.ok()) return s;
  return base::err("Couldn't move this to the Trash (" + s.error() + "). Nothing was deleted.");
}

}  // namespace scan
