#include "app/threads.h"

#include <cstdio>
#include <cstdlib>

#include "platform/threads.h"

namespace app {

void spawn_detached(const std::string& name, std::function<void()> body) {
  auto thread = platform::start_thread(
      name,
      [body = std::move(body)] {
        try {
          body();
        } catch (...) {
          // The thread's own state handling already ran while unwinding
          // (poisoned locks stay marked); nothing may escape a thread's top.
        }
      },
      {});
  if (!thread) {
    std::fprintf(stderr, "%s\n", kSpawnFailed);
    std::fflush(stderr);
    std::_Exit(101);
  }
  thread->detach();
}

}  // namespace app
