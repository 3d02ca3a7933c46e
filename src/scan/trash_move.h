// One item to the Trash, whole, with the text the user reads when it cannot
// go there. The clean and the finders' tidies use it.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace scan {

// On failure, the text failure_text gives a move to the Trash: "Couldn't
// move this to the Trash ({why}). Nothing was deleted.", or, for a move the
// system refused where a mark or an owner tells why (explain_denial), the
// text a removal refused by it gets.
// The entry `name` of the open folder `dir_fd`, whose own status was read as
// `own`; `path` is where it is, for the Trash's record.
// `may_hold_trash` and `session` as platform::TrashItem has them.
base::Status move_to_trash(int dir_fd, const std::string& name, const struct stat& own, const std::string& path,
                           std::function<bool(int, const std::string&)> may_hold_trash = {},
                           platform::TrashSession* session = nullptr);

// A session for the moves of one clean; none where the system has no Trash.
std::shared_ptr<platform::TrashSession> start_trash_session();

}  // namespace scan
