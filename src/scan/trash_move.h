// One item to the Trash, whole, with the text the user reads when it cannot
// go there. The clean and the finders' tidies use it.
#pragma once

#include <string>

#include "base/result.h"

namespace scan {

// On failure: "Couldn't move this to the Trash ({why}). Nothing was deleted."
base::Status move_to_trash(const std::string& path);

}  // namespace scan
