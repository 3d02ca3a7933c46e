#include "platform/threads.h"

namespace platform {

void name_thread_with(const ThreadNamer& namer, const std::string& name) noexcept {
  try {
    if (namer) namer(name);
  } catch (...) {
  }
}

void name_this_thread(const std::string& name) noexcept { name_thread_with(services().set_thread_name, name); }

}  // namespace platform
