// Progress reporting and cancellation. ScanControl is the application's one
// cancel flag; ScanState is the progress context of one run, handed to every
// walk and finder of that run and used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/json.h"

namespace scan {

struct ScanControl {
  std::atomic<bool> cancel_requested{false};
};

inline bool cancelled(const ScanControl& c) { return c.cancel_requested.load(std::memory_order_relaxed); }

struct ProgressPayload {
  std::string path;
  uint64_t bytes_scanned = 0;
};

base::Json to_json(const ProgressPayload& p);

struct ScanState {
  base::Monotonic last_emit;
  std::shared_ptr<ScanControl> control;
  const char* event = "scan-progress";  // or "explore-progress"
  uint64_t total = 0;

  ScanState(std::shared_ptr<ScanControl> control, const char* event);

  // Adds the bytes to the total and emits the state's event when strictly
  // more than 50 ms passed since the previous emission (or since the state
  // was built). There is no final event.
  void notify_progress(std::string_view path, uint64_t bytes);

  bool cancel_requested() const { return control && cancelled(*control); }
};

}  // namespace scan
