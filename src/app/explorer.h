// The folder explorer: the sized children of one folder, answered from the
// size index when it holds a fresh listing, otherwise listed live on a
// worker thread of its own under a 60 s limit with "explore-progress"
// events. Only the home folder, the scannable volume roots and folders the
// clean whitelist admits can be explored.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/threads.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/result.h"
#include "scan/records.h"

namespace explorer {

inline constexpr const char* kTooSlow =
    "This folder is taking too long to read \u2014 it may be on a network drive or synced by cloud storage.";
inline constexpr const char* kOutside = "That folder is outside the areas Tolva can manage";
inline constexpr std::chrono::seconds kLiveLimit{60};

struct ExploreResult {
  std::string path;                    // as the page sent it, or the home folder for a blank path
  std::vector<scan::SubItem> entries;  // largest first; no confidence
  bool is_root = false;                // the home folder or a scannable volume root
  bool from_cache = false;
};

base::Json to_json(const ExploreResult& r);

// What a live listing sends back. `cancelled`: the run's token was marked when
// the walk ended, so the sizes are partial.
struct Listing {
  uint64_t total = 0;
  std::vector<scan::SubItem> children;
  bool cancelled = false;
};

// Lists one folder with the sizing walk (node_modules and .git measured),
// emitting "explore-progress" through a progress context of its own.
Listing explore_worker(std::shared_ptr<scan::ScanControl> control, const std::string& folder);

// Runs `work` on a detached thread of its own and waits at most `limit`
// (by the process clock) for its result. After a time-out the work runs on
// to its end and its result is dropped. kTooSlow when the limit passes or
// the work ends without a result.
template <class T>
base::Result<T> run_with_timeout(std::chrono::nanoseconds limit, std::function<T()> work);

// The page's explore_path: see the file comment. Rejects with the home
// folder's error, "Not a folder: {path}", kOutside or kTooSlow.
base::Result<ExploreResult> explore_path(const app::App& app, std::shared_ptr<scan::ScanControl> control,
                                         const std::string& path);

// The home folder, then every scannable volume root in mount order.
base::Result<std::vector<std::string>> explorer_roots();

// --- implementation of the template ---

template <class T>
base::Result<T> run_with_timeout(std::chrono::nanoseconds limit, std::function<T()> work) {
  struct Channel {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> value;
    bool finished = false;
  };
  auto ch = std::make_shared<Channel>();
  app::spawn_detached("explore-worker", [ch, work = std::move(work)] {
    // Marks the channel finished on every way out, a throwing work included.
    struct Finish {
      Channel& c;
      ~Finish() {
        std::lock_guard<std::mutex> lock(c.mu);
        c.finished = true;
        c.cv.notify_all();
      }
    } finish{*ch};
    T result = work();
    std::lock_guard<std::mutex> lock(ch->mu);
    ch->value = std::move(result);
  });
  const base::Monotonic deadline = base::now() + limit;
  std::unique_lock<std::mutex> lock(ch->mu);
  while (!ch->value && !ch->finished) {
    if (base::now() >= deadline) return base::err(kTooSlow);
    // Short real waits so a test clock that jumps is noticed; a result
    // wakes the wait at once.
    ch->cv.wait_for(lock, std::chrono::milliseconds(5));
  }
  if (!ch->value) return base::err(kTooSlow);
  return std::move(*ch->value);
}

}  // namespace explorer
