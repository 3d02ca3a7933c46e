// The application's own state files, in its local data folder.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace app {

// The data folder joined with `name`. The folder and its missing parents
// are created (0700) on every call, so a folder removed while the
// application runs comes back with the next save. Fails with the shell's
// text when the folder cannot be resolved, or the system's when it cannot
// be created.
base::Result<std::string> state_file(std::string_view name);

// Replaces the file whole (0600); readers never see a torn file.
base::Status write_state_file(const std::string& path, std::string_view contents);

}  // namespace app
