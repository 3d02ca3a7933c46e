#include "scan/failure_text.h"

#include "platform/platform.h"

namespace scan {

namespace {

// What refused it may be a mark the user set, or a folder of their own made
// read-only, rather than an owner to change.
std::string denied(const base::IoError& e, const std::string& otherwise) {
  return platform::denied_text(platform::texts(), e, otherwise);
}

std::string removal_text(const base::IoError& e) {
  switch (e.kind) {
    case base::FailureKind::Busy:
      return "In use by another app. Quit that app, then clean again.";
    case base::FailureKind::Gone:
      return "Already gone. Nothing left to remove.";
    case base::FailureKind::Denied:
      return denied(e, platform::texts().clean_permission_denied);
    default:
      return "Couldn't remove this (" + e.text + "). Try again, or add it to your Keep List to skip it next time.";
  }
}

std::string trash_move_text(const base::IoError& e) {
  // Refused where a mark or an owner there tells why: the same text as a
  // removal refused by it.
  if (e.kind == base::FailureKind::Denied && e.denied != base::Denied::Unknown)
    return denied(e, platform::texts().clean_permission_denied);
  return "Couldn't move this to the Trash (" + e.text + "). Nothing was deleted.";
}

std::string empty_trash_text(const base::IoError& e) {
  switch (e.kind) {
    case base::FailureKind::Busy:
    case base::FailureKind::MountInside:
      return kTrashHoldsMountText;
    case base::FailureKind::Denied:
      return denied(e, platform::texts().empty_trash_blocked);
    default:
      return platform::texts().empty_trash_blocked;
  }
}

}  // namespace

std::string failure_text(FailedStep step, const base::IoError& e) {
  switch (step) {
    case FailedStep::Removal:
      return removal_text(e);
    case FailedStep::TrashMove:
      return trash_move_text(e);
    case FailedStep::EmptyTrash:
      return empty_trash_text(e);
  }
  return removal_text(e);
}

}  // namespace scan
