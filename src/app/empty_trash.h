// Emptying the Trash: every entry of the user's Trash folders is removed for
// good, and the bytes freed are announced with "trash-emptied".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "scan/failure_text.h"

namespace app {

// Nothing was freed and what stopped it is a drive, share or bind mount in
// the Trash.
inline constexpr const char* kTrashHoldsMountText = scan::kTrashHoldsMountText;

// The bytes freed. Fails when there is no home folder, or (with the
// platform's empty_trash_blocked text, or the text of the mark, the
// read-only folder or the mount that refused it) when entries failed and
// nothing at all was freed. A Trash folder that cannot be listed,
// or that is not a real folder (a symbolic link), is passed over as empty.
// An entry the keep list `keep` holds (or that holds a kept entry) stays,
// and so does every entry of a Trash folder that lies in a kept folder. An
// entry in whose tree the remover meets a protected entry, or a kept one
// (moved in meanwhile), stays too, and fails: when nothing was freed, the
// answer is the clean's text for what held it (kept, protected).
base::Result<uint64_t> empty_trash(const App& app, const std::vector<std::string>& keep = {});

}  // namespace app
