#include "scan/walk_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "base/cpus.h"
#include "platform/threads.h"
#include "scan/walks.h"

namespace scan {

// One folder of a FoldersAhead.
struct FoldersAhead::Folder {
  enum class State { Waiting, Running, Done };
  std::string dir;
  ScanState* state = nullptr;
  bool skip_node_modules = false;
  State at = State::Waiting;  // under Pool::mu
  SizeAndItems measure;       // set once Done
  std::exception_ptr error;
};

namespace walk_pool {

namespace {

struct Pool {
  std::mutex mu;
  std::condition_variable work_cv;
  std::vector<Job*> jobs;      // jobs whose queue is not empty
  std::deque<FoldersAhead::Folder*> ahead;  // folders measured ahead that no thread has taken
  std::atomic<int> hungry{0};  // threads waiting for a task
  std::atomic<int> queued{0};  // tasks waiting for a thread
  std::atomic<unsigned> helpers{0};  // helper threads started
};

// Never destroyed: helpers may still wait on it while statics go away.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

std::atomic<unsigned> g_threads{0};

std::atomic<unsigned> g_in_force{1};  // the count the latest walk started with

unsigned default_threads() {
  return std::clamp(base::usable_cpus(), 1u, 8u);
}

Task pop_task(Pool& p, Job& job) {
  Task t = std::move(job.queue.front());
  job.queue.pop_front();
  p.queued.fetch_sub(1, std::memory_order_relaxed);
  if (job.queue.empty()) p.jobs.erase(std::remove(p.jobs.begin(), p.jobs.end(), &job), p.jobs.end());
  return t;
}

void task_done(Job& job) {
  if (--job.outstanding == 0) job.done_cv.notify_all();
}

// Under p.mu (released while it runs): the next folders `job` handed out.
void run_next_task(Pool& p, Job& job, std::unique_lock<std::mutex>& lock) {
  Task t = pop_task(p, job);
  lock.unlock();
  run_task(t);
  lock.lock();
  task_done(job);
}

// The count is read as each walk starts, not each time a helper looks for
// work: that would ask the system for the CPUs thousands of times a scan.
bool helper_may_work(unsigned index) {
  return index + 1 < g_in_force.load(std::memory_order_relaxed);
}

// Under Pool::mu (released while it measures): measures a folder no thread has taken.
void measure_ahead(FoldersAhead::Folder& f, std::unique_lock<std::mutex>& lock) {
  using State = FoldersAhead::Folder::State;
  f.at = State::Running;
  lock.unlock();
  try {
    f.measure = get_directory_size_and_items(f.dir, *f.state, f.skip_node_modules);
  } catch (...) {
    f.error = std::current_exception();
  }
  lock.lock();
  f.at = State::Done;
  // Its waiters wait with the helpers.
  pool().work_cv.notify_all();
}

void withdraw(Pool& p, const FoldersAhead::Folder* f) {
  p.ahead.erase(std::remove(p.ahead.begin(), p.ahead.end(), f), p.ahead.end());
}

void helper_main(unsigned index) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mu);
  for (;;) {
    if (!helper_may_work(index) || (p.jobs.empty() && p.ahead.empty())) {
      const bool counts = helper_may_work(index);
      if (counts) p.hungry.fetch_add(1, std::memory_order_relaxed);
      p.work_cv.wait(lock);
      if (counts) p.hungry.fetch_sub(1, std::memory_order_relaxed);
      continue;
    }
    // Folders a running walk handed out first: that walk's caller waits for them.
    if (p.jobs.empty()) {
      FoldersAhead::Folder* f = p.ahead.front();
      p.ahead.pop_front();
      measure_ahead(*f, lock);
      continue;
    }
    run_next_task(p, *p.jobs.front(), lock);
  }
}

void start_helpers(unsigned wanted) {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mu);
  while (p.helpers.load() < wanted) {
    const unsigned index = p.helpers.load();
    try {
      platform::start_thread("tolva-walk-" + std::to_string(index + 1), [index] {
        try {
          helper_main(index);
        } catch (...) {
          // A helper that ends leaves its folders to the others.
        }
      }).detach();
    } catch (...) {
      return;  // no more threads: walk with those there are
    }
    ++p.helpers;
  }
}

}  // namespace

bool parallel() {
  const unsigned n = walk_threads();
  g_in_force.store(n, std::memory_order_relaxed);
  if (n <= 1) return false;
  if (pool().helpers.load(std::memory_order_relaxed) < n - 1) start_helpers(n - 1);
  return true;
}

bool wants_tasks() {
  const Pool& p = pool();
  return p.hungry.load(std::memory_order_relaxed) > p.queued.load(std::memory_order_relaxed);
}

void hand_out(Task t) {
  Pool& p = pool();
  Job& job = *t.job;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    job.queue.push_back(std::move(t));
    try {
      if (job.queue.size() == 1) p.jobs.push_back(&job);
    } catch (...) {
      job.queue.pop_back();
      throw;
    }
    ++job.outstanding;
    p.queued.fetch_add(1, std::memory_order_relaxed);
  }
  p.work_cv.notify_one();
  job.done_cv.notify_one();
}

void finish(Job& job) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mu);
  for (;;) {
    if (!job.queue.empty()) {
      run_next_task(p, job, lock);
      continue;
    }
    if (job.outstanding == 0) break;
    p.hungry.fetch_add(1, std::memory_order_relaxed);
    job.done_cv.wait(lock);
    p.hungry.fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace walk_pool

void set_walk_threads(unsigned n) {
  walk_pool::g_threads.store(n);
  walk_pool::g_in_force.store(walk_threads(), std::memory_order_relaxed);
  walk_pool::pool().work_cv.notify_all();
}

unsigned walk_threads() {
  const unsigned n = walk_pool::g_threads.load(std::memory_order_relaxed);
  return n ? n : walk_pool::default_threads();
}

FoldersAhead::FoldersAhead(const std::vector<std::string>& dirs, ScanState& state, bool skip_node_modules) {
  folders_.reserve(dirs.size());
  for (const auto& dir : dirs) {
    folders_.push_back(std::make_unique<Folder>());
    folders_.back()->dir = dir;
    folders_.back()->state = &state;
    folders_.back()->skip_node_modules = skip_node_modules;
  }
  // On one thread the callers of wait() measure them all.
  if (!walk_pool::parallel()) return;
  walk_pool::Pool& p = walk_pool::pool();
  {
    std::lock_guard<std::mutex> lock(p.mu);
    try {
      for (auto& f : folders_) p.ahead.push_back(f.get());
    } catch (...) {
      // Out of memory: those left out are measured by the callers of wait().
    }
  }
  p.work_cv.notify_all();
}

FoldersAhead::~FoldersAhead() {
  walk_pool::Pool& p = walk_pool::pool();
  std::unique_lock<std::mutex> lock(p.mu);
  for (const auto& f : folders_) {
    walk_pool::withdraw(p, f.get());
    p.work_cv.wait(lock, [&] { return f->at != Folder::State::Running; });
  }
}

void FoldersAhead::wait(const std::vector<size_t>& which) {
  walk_pool::Pool& p = walk_pool::pool();
  std::unique_lock<std::mutex> lock(p.mu);
  for (;;) {
    // Of those no thread took, the one the threads would take first.
    Folder* untaken = nullptr;
    size_t first = folders_.size();
    bool all_done = true;
    for (size_t i : which) {
      Folder& f = *folders_.at(i);
      if (f.at == Folder::State::Waiting && i < first) {
        untaken = &f;
        first = i;
      }
      if (f.at != Folder::State::Done) all_done = false;
    }
    if (all_done) return;
    if (untaken) {
      walk_pool::withdraw(p, untaken);
      walk_pool::measure_ahead(*untaken, lock);
      continue;
    }
    // Those left are measured by other threads: the caller helps the walks
    // with the folders they hand out, and is one of the hungry meanwhile.
    if (!p.jobs.empty()) {
      walk_pool::run_next_task(p, *p.jobs.front(), lock);
      continue;
    }
    p.hungry.fetch_add(1, std::memory_order_relaxed);
    p.work_cv.wait(lock);
    p.hungry.fetch_sub(1, std::memory_order_relaxed);
  }
}

SizeAndItems FoldersAhead::take(size_t i) {
  wait({i});
  Folder& f = *folders_[i];
  if (f.error) std::rethrow_exception(f.error);
  return std::move(f.measure);
}

}  // namespace scan
