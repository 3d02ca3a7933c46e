/*
 * Starts named threads by passing a heap block with the namer, name and body through
 * pthread_create, and tracks whether each handle still has to be joined or detached.
 */
#include "platform/threads.h"

#include <memory>

namespace platform {

namespace {

struct Start {
  ThreadNamer namer;
  std::string name;
  std::function<void()> body;
};

void* run_start(void* arg) noexcept {  // what escapes `body` ends the program, as on a std::thread
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  name_thread_with(start->namer, start->name);
  start->body();
  return nullptr;
}

}  // namespace

base::Result<Thread, base::IoError> start_thread(std::string name, std::function<void()> body,
                                                 ThreadOptions options) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return base::io_error(rc);
  // A rejected stack size is carried in rc, so creation is skipped but the attributes are still
  // destroyed before the error returns.
  int rc = options.stack_bytes != 0 ? pthread_attr_setstacksize(&attr, options.stack_bytes) : 0;
  auto start = std::make_unique<Start>(Start{services().set_thread_name, std::move(name), std::move(body)});
  Thread thread;
  if (rc == 0) rc = pthread_create(&thread.id, &attr, run_start, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return base::io_error(rc);
  // Given up only after success, so a failed creation frees the block here. The thread may already
  // have deleted it: do not dereference start from here on.
  start.release();  // the new thread owns it now
  thread.joinable = true;
  return thread;
}

void Thread::join() {
  if (joinable) pthread_join(id, nullptr);
  joinable = false;
}

void Thread::detach() {
  if (joinable) pthread_detach(id);
  joinable = false;
}

void name_thread_with(const ThreadNamer& namer, const std::string& name) noexcept {
  // An exception leaving this noexcept function would end the program.
  try {
    if (namer) namer(name);
  } catch (...) {
  }
}

void name_this_thread(const std::string& name) noexcept { name_thread_with(services().set_thread_name, name); }

}  // namespace platform
