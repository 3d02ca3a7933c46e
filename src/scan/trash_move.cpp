#include "scan/trash_move.h"

#include <cerrno>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "platform/platform.h"

namespace scan {

namespace {

base::Status with_text(base::Status s) {
  if (s.ok()) return s;
  return base::err("Couldn't move this to the Trash (" + s.error() + "). Nothing was deleted.");
}

}  // namespace

base::Status move_to_trash(int dir_fd, const std::string& name, const struct stat& own, const std::string& path,
                           std::function<bool(int, const std::string&)> may_hold_trash,
                           platform::TrashSession* session) {
  const auto& hook = platform::services().move_to_trash;
  if (!hook) return with_text(base::err("the Trash is not available"));
  base::Status s = hook(platform::TrashItem{dir_fd, name, own, path, std::move(may_hold_trash), session});
  // A move the system refused where a mark or an owner there tells why:
  // the same text as a removal refused by it. The move reports a failure
  // by the system's own description of it.
  for (int code : {EPERM, EACCES}) {
    if (s.ok() || s.error() != base::os_error_text(code)) continue;
    base::IoError e{code, s.error()};
    base::explain_denial(e, dir_fd, name);
    if (e.denied != base::Denied::Unknown)
      return base::err(platform::denied_text(platform::texts(), e, platform::texts().clean_permission_denied));
  }
  return with_text(std::move(s));
}

std::shared_ptr<platform::TrashSession> start_trash_session() {
  const auto& start = platform::services().start_trash_session;
  return start ? start() : nullptr;
}

}  // namespace scan
