// Threads named for what they do, so a debugger or `top -H` tells them
// apart: the one way the core starts a thread.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "base/descriptors.h"
#include "base/result.h"
#include "platform/platform.h"

namespace platform {

using ThreadNamer = std::function<void(const std::string& name)>;

// Names the calling thread through `namer` (at most 15 bytes show). Best
// effort: a missing or failing namer leaves the thread unnamed.
void name_thread_with(const ThreadNamer& namer, const std::string& name) noexcept;

// Names the calling thread through the services in force.
void name_this_thread(const std::string& name) noexcept;

struct ThreadOptions {
  std::size_t stack_bytes = 0;  // 0: the system's default size
};

// A started thread, to be joined or detached once.
struct Thread {
  pthread_t id{};
  bool joinable = false;

  void join();
  void detach();
};

// Starts `body` on a new thread that names itself `name` first. The namer is
// read here, not in the new thread: the services may be replaced later.
// When no thread can start, the error holds the system's error number and
// "{message} (os error {n})", `body` has not run, and the caller decides what
// that means for it. What `body` throws is its own to catch.
base::Result<Thread, base::IoError> start_thread(std::string name, std::function<void()> body,
                                                 ThreadOptions options);

// The same on a std::thread with the system's stack size, for the pools
// that keep std::threads: throws as std::thread does when none can start.
template <class Body>
std::thread start_thread(std::string name, Body body) {
  return std::thread([namer = services().set_thread_name, name = std::move(name), body = std::move(body)]() mutable {
    name_thread_with(namer, name);
    body();
  });
}

}  // namespace platform
