#include "app/steps.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "base/cpus.h"
#include "platform/threads.h"

namespace steps {

Runner::Runner(unsigned threads) {
  for (unsigned n = 0; n < threads; ++n) {
    try {
      threads_.push_back(platform::start_thread("tolva-step-" + std::to_string(n + 1), [this] { helper(); }));
    } catch (...) {
      break;  // no more threads: the caller and those there are do the work
    }
  }
}

Runner::~Runner() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
  for (auto& t : own_threads_) t.join();
}

size_t Runner::add(std::function<void()> work, std::vector<size_t> after, Kind kind) {
  std::lock_guard<std::mutex> lock(mu_);
  for (size_t a : after)
    if (a >= steps_.size()) throw std::out_of_range("a step can only come after one added before it");
  const size_t i = steps_.size();
  steps_.push_back(Step{std::move(work), std::move(after), State::Waiting, nullptr});
  if (kind == Kind::OwnThread) {
    try {
      own_threads_.push_back(platform::start_thread("tolva-wait-" + std::to_string(i), [this, i] { own_thread(i); }));
      steps_[i].own = true;
    } catch (...) {
      // No thread: the helpers or the caller take it as any other.
    }
  }
  cv_.notify_all();
  return i;
}

void Runner::own_thread(size_t i) {
  std::unique_lock<std::mutex> lock(mu_);
  // Marked own only once its thread exists; until then (under this lock) it waits.
  cv_.wait(lock, [&] { return stopping_ || (steps_[i].own && ready(steps_[i])); });
  if (!stopping_) run(i, lock);
}

bool Runner::ready(const Step& s) const {
  return std::all_of(s.after.begin(), s.after.end(), [&](size_t a) { return steps_[a].state == State::Done; });
}

void Runner::run(size_t i, std::unique_lock<std::mutex>& lock) {
  Step& s = steps_[i];
  s.state = State::Running;
  std::exception_ptr error;
  for (size_t a : s.after)
    if (steps_[a].error) error = steps_[a].error;
  std::function<void()> work = std::move(s.work);
  if (!error) {
    lock.unlock();
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    work = nullptr;  // what the step held goes now, not with the runner
    lock.lock();
  }
  steps_[i].error = error;
  steps_[i].state = State::Done;
  cv_.notify_all();
}

void Runner::helper() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    auto next = std::find_if(steps_.begin(), steps_.end(),
                             [&](const Step& s) { return s.state == State::Waiting && !s.own && ready(s); });
    if (next == steps_.end()) {
      cv_.wait(lock);
      continue;
    }
    run(static_cast<size_t>(next - steps_.begin()), lock);
  }
}

std::optional<size_t> Runner::untaken_before(size_t i) const {
  // Steps only come after steps added before them, so one pass downwards
  // finds every step `i` waits on.
  std::vector<bool> needed(i + 1, false);
  needed[i] = true;
  for (size_t k = i + 1; k-- > 0;) {
    if (!needed[k]) continue;
    const Step& s = steps_[k];
    if (k != i && s.state == State::Waiting && !s.own && ready(s)) return k;
    for (size_t a : s.after) needed[a] = true;
  }
  return std::nullopt;
}

void Runner::wait(size_t i) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    Step& s = steps_[i];
    if (s.state == State::Done) break;
    if (s.state == State::Waiting && !s.own && ready(s)) {
      run(i, lock);
      continue;
    }
    // A step it comes after (at any distance) that nobody has taken yet is run
    // here, so the caller never waits on work no thread is doing.
    if (auto before = untaken_before(i)) {
      run(*before, lock);
      continue;
    }
    cv_.wait(lock);
  }
  if (steps_[i].error) std::rethrow_exception(steps_[i].error);
}

namespace {
std::atomic<unsigned> g_step_threads{0};
}  // namespace

void set_scan_step_threads(unsigned n) { g_step_threads.store(n); }

unsigned scan_step_threads() {
  const unsigned n = g_step_threads.load();
  return n ? n : std::clamp(base::usable_cpus(), 2u, 6u);
}

}  // namespace steps
