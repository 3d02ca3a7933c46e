#include <pthread.h>

#include "platform/linux/linux.h"

namespace platform::linux_os {

// Placeholder until the size index work lands.
void set_thread_background() {}

void set_thread_name(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform::linux_os
