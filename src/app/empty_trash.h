// Emptying the Trash: every entry of the user's Trash folders is removed for
// good, and the bytes freed are announced with "trash-emptied".
#pragma once

#include <cstdint>

#include "app/app.h"
#include "base/result.h"

namespace scan {

inline constexpr const char* kTrashBlockedText =
    "macOS blocked access to the Trash. Give Tolva Full Disk Access in System Settings → Privacy & Security, or "
    "empty the Trash from the Dock.";

// The bytes freed. Fails when there is no home folder, or when entries
// failed and nothing at all was freed. A Trash folder that cannot be listed,
// or that is not a real folder (a symbolic link), is passed over as empty.
base::Result<uint64_t> empty_trash(const app::App& app);

}  // namespace scan
