#include "scan/trash_move.h"

#include "platform/platform.h"

namespace scan {

namespace {

base::Status with_text(base::Status s) {
  if (s.ok()) return s;
  return base::err("Couldn't move this to the Trash (" + s.error() + "). Nothing was deleted.");
}

}  // namespace

base::Status move_to_trash(int dir_fd, const std::string& name, const struct stat& own, const std::string& path,
                           std::function<bool(int, const std::string&)> may_hold_trash) {
  const auto& hook = platform::services().move_to_trash;
  if (!hook) return with_text(base::err("the Trash is not available"));
  return with_text(hook(platform::TrashItem{dir_fd, name, own, path, std::move(may_hold_trash)}));
}

}  // namespace scan
