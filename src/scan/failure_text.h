// The words the user reads for a removal, a move to the Trash or an emptying
// of the Trash that failed: chosen here, and only here, from the failure's
// kind (base::FailureKind), never from its text.
#pragma once

#include <string>

#include "base/descriptors.h"

namespace scan {

// What failed.
enum class FailedStep {
  Removal,     // an item the clean removes for good
  TrashMove,   // an item moved to the Trash
  EmptyTrash,  // emptying the Trash, when nothing at all was freed
};

// Nothing was freed and what stopped it is a drive, share or bind mount in
// the Trash: no owner or permission to change there.
inline constexpr const char* kTrashHoldsMountText =
    "Couldn't empty the Trash: a drive or share is mounted inside it, and Tolva never removes a mounted drive. "
    "Unmount it, then empty the Trash again.";

// The user's text for the failure `e` of `step`. A refusal by the system
// gets the text of what refused it (platform::denied_text): for a move to
// the Trash only when a mark or an owner there tells it (explain_denial run
// on the item), so the reason the move gave is not lost otherwise.
std::string failure_text(FailedStep step, const base::IoError& e);

}  // namespace scan
