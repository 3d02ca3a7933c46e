// The words for a failed removal, move to the Trash or emptying of the
// Trash, chosen from the failure's kind: every step against every kind it
// tells apart, and the one it does not.
#include "scan/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "base/remove.h"
#include "platform/platform.h"

namespace {

using scan::FailedStep;

base::IoError refused_by(base::IoError e, base::Denied why, std::string at) {
  e.denied = why;
  e.denied_at = std::move(at);
  return e;
}

std::string at_path(std::string text, const std::string& path) {
  for (size_t at = text.find("{path}"); at != std::string::npos; at = text.find("{path}", at + path.size()))
    text.replace(at, 6, path);
  return text;
}

TEST(FailureText, EachStepChoosesItsWordsFromTheKind) {
  const platform::Texts& t = platform::texts();
  const base::IoError mount{0, base::kMountInsideText, base::FailureKind::MountInside};
  const base::IoError refused{0, "it holds an entry that is never removed", base::FailureKind::Refused};
  const base::IoError marked = refused_by(base::io_error(EPERM), base::Denied::Unchangeable, "/m/a");
  const base::IoError read_only = refused_by(base::io_error(EACCES), base::Denied::ReadOnly, "/m/go");
  const base::IoError theirs = refused_by(base::io_error(EACCES), base::Denied::OtherOwner, "/m/b");
  const std::string try_again = "). Try again, or add it to your Keep List to skip it next time.";
  const std::string nothing_deleted = "). Nothing was deleted.";
  struct Case {
    FailedStep step;
    base::IoError e;
    std::string want;
  };
  const std::vector<Case> cases = {
      {FailedStep::Removal, base::io_error(EBUSY), "In use by another app. Quit that app, then clean again."},
      {FailedStep::Removal, base::io_error(ENOENT), "Already gone. Nothing left to remove."},
      {FailedStep::Removal, base::io_error(EACCES), t.clean_permission_denied},
      {FailedStep::Removal, marked, at_path(t.clean_unchangeable, "/m/a")},
      {FailedStep::Removal, read_only, at_path(t.clean_read_only, "/m/go")},
      {FailedStep::Removal, theirs, t.clean_permission_denied},
      {FailedStep::Removal, mount, "Couldn't remove this (a drive or share is mounted inside it" + try_again},
      {FailedStep::Removal, refused, "Couldn't remove this (it holds an entry that is never removed" + try_again},
      {FailedStep::Removal, base::io_error(EIO), "Couldn't remove this (Input/output error (os error 5)" + try_again},
      {FailedStep::TrashMove, base::io_error(EBUSY),
       "Couldn't move this to the Trash (Device or resource busy (os error 16)" + nothing_deleted},
      // Refused, but nothing there tells why: the move's own reason.
      {FailedStep::TrashMove, base::io_error(EACCES),
       "Couldn't move this to the Trash (Permission denied (os error 13)" + nothing_deleted},
      {FailedStep::TrashMove, marked, at_path(t.clean_unchangeable, "/m/a")},
      {FailedStep::TrashMove, read_only, at_path(t.clean_read_only, "/m/go")},
      {FailedStep::TrashMove, theirs, t.clean_permission_denied},
      {FailedStep::TrashMove, base::IoError{0, "the Trash is not available"},
       "Couldn't move this to the Trash (the Trash is not available" + nothing_deleted},
      {FailedStep::EmptyTrash, base::io_error(EBUSY), scan::kTrashHoldsMountText},
      {FailedStep::EmptyTrash, mount, scan::kTrashHoldsMountText},
      {FailedStep::EmptyTrash, base::io_error(EPERM), t.empty_trash_blocked},
      {FailedStep::EmptyTrash, marked, at_path(t.clean_unchangeable, "/m/a")},
      {FailedStep::EmptyTrash, read_only, at_path(t.clean_read_only, "/m/go")},
      {FailedStep::EmptyTrash, theirs, t.empty_trash_blocked},
      {FailedStep::EmptyTrash, base::io_error(ENOENT), t.empty_trash_blocked},
      {FailedStep::EmptyTrash, base::io_error(base::kFolderChanged), t.empty_trash_blocked},
  };
  for (const auto& c : cases) EXPECT_EQ(scan::failure_text(c.step, c.e), c.want) << c.e.text;
}

// The kind comes with the system's error number, not from the text: a text
// that reads like a refusal is not one.
TEST(FailureText, TheKindFollowsTheErrorNumberOnly) {
  EXPECT_EQ(base::io_error(EPERM).kind, base::FailureKind::Denied);
  EXPECT_EQ(base::io_error(EACCES).kind, base::FailureKind::Denied);
  EXPECT_EQ(base::io_error(EBUSY).kind, base::FailureKind::Busy);
  EXPECT_EQ(base::io_error(ENOENT).kind, base::FailureKind::Gone);
  EXPECT_EQ(base::io_error(EXDEV).kind, base::FailureKind::Other);
  EXPECT_EQ(base::io_error(base::kFolderChanged).kind, base::FailureKind::Other);
  const base::IoError looks_refused{0, base::io_error(EACCES).text};
  EXPECT_EQ(scan::failure_text(FailedStep::EmptyTrash, looks_refused), platform::texts().empty_trash_blocked);
}

}  // namespace
