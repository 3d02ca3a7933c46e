// Detached background threads of the application: named, with everything
// caught at their top. A thread that cannot be started is fatal.
#pragma once

#include <functional>
#include <string>

namespace app {

inline constexpr const char* kSpawnFailed = "failed to spawn thread";

// Starts `body` on a detached thread named `name` (at most 15 bytes show).
// An exception escaping `body` ends only that thread. When the thread
// cannot be started the process ends with kSpawnFailed on standard error.
void spawn_detached(const std::string& name, std::function<void()> body);

}  // namespace app
