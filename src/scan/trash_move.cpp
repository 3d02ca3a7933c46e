#include "scan/trash_move.h"

#include "base/descriptors.h"
#include "platform/platform.h"
#include "scan/failure_text.h"

namespace scan {

base::Status move_to_trash(int dir_fd, const std::string& name, const struct stat& own, const std::string& path,
                           std::function<bool(int, const std::string&)> may_hold_trash,
                           platform::TrashSession* session) {
  const auto& hook = platform::services().move_to_trash;
  if (!hook) return base::err(failure_text(FailedStep::TrashMove, base::IoError{0, "the Trash is not available"}));
  base::IoStatus moved = hook(platform::TrashItem{dir_fd, name, own, path, std::move(may_hold_trash), session});
  if (moved) return base::Status::success();
  base::IoError e = moved.error();
  // A move the system refused: what refused it, told from the marks and
  // owners there.
  if (e.kind == base::FailureKind::Denied) base::explain_denial(e, dir_fd, name);
  return base::err(failure_text(FailedStep::TrashMove, e));
}

std::shared_ptr<platform::TrashSession> start_trash_session() {
  const auto& start = platform::services().start_trash_session;
  return start ? start() : nullptr;
}

}  // namespace scan
