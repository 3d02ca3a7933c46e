#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace {

std::string own_name() {
  char buf[16] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(NamedThreads, NameThemselvesFirstAndRunWhateverTheNamerDoes) {
  std::string seen;
  platform::start_thread("tolva-a-long-thread-name", [&] { seen = own_name(); }).join();
  EXPECT_EQ(seen, "tolva-a-long-th");  // what the system keeps of a longer name

  // A namer that fails, or none, costs the thread only its name.
  const platform::ThreadNamer saved = platform::services().set_thread_name;
  int ran = 0;
  platform::services().set_thread_name = [](const std::string&) { throw std::runtime_error("no names here"); };
  platform::start_thread("tolva-failing", [&] { ++ran; }).join();
  platform::services().set_thread_name = nullptr;
  platform::start_thread("tolva-unnamed", [&] { ++ran; }).join();
  platform::services().set_thread_name = saved;
  EXPECT_EQ(ran, 2);
}

}  // namespace
