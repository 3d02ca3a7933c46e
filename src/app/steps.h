// Runs the steps of one scan side by side on a few threads while the caller
// takes their results in its own fixed order. A step starts only once the
// steps it comes after have ended; among the steps ready to start, the one
// added first goes first. The caller's wait() also works: it runs the step it
// waits for itself when no thread has taken it yet, so with no threads at all
// the steps run one after the other on the caller's thread. A step that
// only waits on an outside program is added as one of its own: it waits on a
// thread started for it, so the threads the walks have stay theirs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace steps {

class Runner {
 public:
  // `threads` helper threads besides the caller (fewer when they cannot be
  // started). They start with the first add().
  explicit Runner(unsigned threads);
  // Starts no further step and waits for the running ones: a step may use
  // what the caller's frame holds.
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  enum class Kind {
    Shared,  // on the helpers or the caller
    OwnThread,  // on a thread of its own, not counted among the helpers
  };

  // The step's number, for wait() and for later steps' `after`, which may
  // name only steps added before it. An own-thread step that gets no thread
  // (none can be started) is shared.
  size_t add(std::function<void()> work, std::vector<size_t> after = {}, Kind kind = Kind::Shared);

  // Returns once step `i` has ended; rethrows what it threw. A step after
  // one that threw does not run and rethrows the same.
  void wait(size_t i);

 private:
  enum class State { Waiting, Running, Done };
  struct Step {
    std::function<void()> work;
    std::vector<size_t> after;
    State state = State::Waiting;
    std::exception_ptr error;
    bool own = false;  // its own thread runs it: no helper nor the caller takes it
  };

  // Under mu_: whether every step `s` comes after has ended.
  bool ready(const Step& s) const;
  // Under mu_ (released while the step runs).
  void run(size_t i, std::unique_lock<std::mutex>& lock);
  void helper();
  void own_thread(size_t i);
  // Under mu_: a step `i` waits on, directly or not, that is ready and not taken.
  std::optional<size_t> untaken_before(size_t i) const;

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Step> steps_;
  std::vector<std::thread> threads_;
  std::vector<std::thread> own_threads_;
  bool stopping_ = false;
};

// How many threads a scan's steps run on, the run's own included. By default
// the CPUs this process may use, at least 2 and at most 6: the walks already
// spread one folder over the CPUs, so a few are enough to keep them busy
// while other steps wait on tools or on small folders. 1 runs the steps one
// after the other on the run's thread; 0 restores the default.
void set_scan_step_threads(unsigned n);
unsigned scan_step_threads();

}  // namespace steps
