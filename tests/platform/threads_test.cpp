#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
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

std::size_t own_stack_bytes() {
  pthread_attr_t attr;
  std::size_t bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &bytes);
  pthread_attr_destroy(&attr);
  return bytes;
}

TEST(NamedThreads, RunOnTheStackAskedFor) {
  // Either side of the usual 8 MiB default, so a size left unset shows.
  for (std::size_t want : {std::size_t{256} << 10, std::size_t{32} << 20}) {
    std::size_t got = 0;
    std::string seen;
    auto t = platform::start_thread("tolva-stack", [&] { got = own_stack_bytes(), seen = own_name(); },
                                    {.stack_bytes = want});
    ASSERT_TRUE(t) << t.error().text;
    t->join();
    EXPECT_GE(got, want);
    EXPECT_LT(got, want * 2);
    EXPECT_EQ(seen, "tolva-stack");
  }
}

TEST(NamedThreads, AThreadThatCannotStartIsAnErrorWithItsNumber) {
  // Too small for any thread, and too large to map.
  for (std::size_t bytes : {std::size_t{1}, std::size_t{1} << 62}) {
    bool ran = false;
    auto t = platform::start_thread("tolva-never", [&] { ran = true; }, {.stack_bytes = bytes});
    ASSERT_FALSE(t) << bytes;
    EXPECT_NE(t.error().code, 0) << bytes;
    EXPECT_NE(t.error().text.find("(os error " + std::to_string(t.error().code) + ")"), std::string::npos)
        << t.error().text;
    EXPECT_FALSE(ran);
  }
}

}  // namespace
