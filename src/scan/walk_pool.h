// The walk threads: helpers of one shared pool, started as walks first need
// them and kept, that take the folders a running walk hands out and the
// folders measured ahead (FoldersAhead), while the caller of each walk works
// beside them. The walker itself is in walks.cpp; only the walks use this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "scan/progress.h"

namespace scan::walk_pool {

struct Rules {
  const ScanControl* control = nullptr;  // null: no cancel test
  bool skip_list = false;                // the skipped folder names apply
  bool skip_node_modules = false;
};

// Where the bytes of one measured tree go (defined with the walker).
struct Sink;

// A subfolder still to be walked: its name in its parent and the tree its
// bytes go to (null: back to whoever walks the parent).
struct Pending {
  std::string name;
  Sink* sink = nullptr;
};

struct Job;

// Subfolders of one folder handed to another thread. The parent stays open
// through its own descriptor, so the subfolders are opened relative to it
// and no path is resolved again.
struct Task {
  int parent_fd = -1;  // owned
  std::string parent_path;
  std::vector<Pending> folders;  // every sink set
  uint32_t depth = 0;            // the depth of the folders
  Job* job = nullptr;
};

// One parallel walk. Lives on its caller's stack; the caller returns only
// when `outstanding` is back at 0.
struct Job {
  Rules rules;
  ScanState* state = nullptr;  // null: no progress
  std::condition_variable done_cv;
  std::deque<Task> queue;  // under the pool's lock
  int outstanding = 0;     // tasks queued or running, under the pool's lock
};

// Whether walks run on more than one thread; starts the helpers still
// missing when they do.
bool parallel();

// Whether more threads wait for a task than tasks wait for a thread.
bool wants_tasks();

// Queues `t` for the threads. Throws when it cannot, leaving nothing queued
// (the task's descriptor is then still the caller's).
void hand_out(Task t);

// Waits for every task `job` handed out, taking its own queued tasks while
// it waits.
void finish(Job& job);

// Walks the folders of a task on the calling thread (defined with the walker).
void run_task(Task& t);

}  // namespace scan::walk_pool
