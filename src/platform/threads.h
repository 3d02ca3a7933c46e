// Threads named for what they do, so a debugger or `top -H` tells them
// apart: the one way the core starts a thread.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "platform/platform.h"

namespace platform {

using ThreadNamer = std::function<void(const std::string& name)>;

// Names the calling thread through `namer` (at most 15 bytes show). Best
// effort: a missing or failing namer leaves the thread unnamed.
void name_thread_with(const ThreadNamer& namer, const std::string& name) noexcept;

// Names the calling thread through the services in force.
void name_this_thread(const std::string& name) noexcept;

// Starts `body` on a new thread that names itself `name` first. The namer is
// read here, not in the new thread: the services may be replaced later.
// Throws as std::thread does when no thread can start; what `body` throws is
// its own to catch.
template <class Body>
std::thread start_thread(std::string name, Body body) {
  return std::thread([namer = services().set_thread_name, name = std::move(name), body = std::move(body)]() mutable {
    name_thread_with(namer, name);
    body();
  });
}

}  // namespace platform
