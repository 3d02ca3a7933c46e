// Progress reporting and cancellation. ScanControl is the cancel token of one
// run; CancelTokens hands them out and cancels the runs going at that moment;
// ScanState is the progress context of one run, handed to every walk and
// finder of that run; the steps of a scan that run side by side share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"

namespace scan {

struct ScanControl {
  std::atomic<bool> cancel_requested{false};
};

inline bool cancelled(const ScanControl& c) { return c.cancel_requested.load(std::memory_order_relaxed); }

// The application's cancel. Each run (a scan, a live listing) takes a fresh
// token when it is asked for; cancel() marks the token of every run still
// going. A cancel reaches only the runs going when it was asked, and a later
// run never clears an earlier run's mark.
class CancelTokens {
 public:
  // A fresh, unmarked token, marked by every cancel() while it is alive.
  std::shared_ptr<ScanControl> begin();
  void cancel();

 private:
  std::mutex mu_;
  std::vector<std::weak_ptr<ScanControl>> running_;
};

struct ProgressPayload {
  std::string path;
  uint64_t bytes_scanned = 0;
};

base::Json to_json(const ProgressPayload& p);

struct RealBases;
class OwnFolders;
class SizeMemo;

struct ScanState {
  base::Monotonic last_emit;
  std::shared_ptr<ScanControl> control;
  // The scan's rule for root folders (see real_bases.h); none: every folder
  // may be walked (the explorer, tests).
  std::shared_ptr<const RealBases> bases;
  // The folders no catalogue row's folder may lead into (see
  // own_folders.h); none: no row folder is held back (the explorer, tests).
  std::shared_ptr<const OwnFolders> own;
  // The folders the run's walks measured whole, for its later walks (see
  // walks.h); none: every walk measures for itself (the explorer, tests).
  std::shared_ptr<SizeMemo> sizes;
  const char* event = "scan-progress";  // or "explore-progress"
  uint64_t total = 0;

  ScanState(std::shared_ptr<ScanControl> control, const char* event);

  // Adds the bytes to the total and emits the state's event when strictly
  // more than 50 ms passed since the previous emission (or since the state
  // was built). There is no final event. Safe from several threads: the
  // total and the throttle are shared.
  void notify_progress(std::string_view path, uint64_t bytes);

  bool cancel_requested() const { return control && cancelled(*control); }
  // Whether a root folder may be walked for findings.
  bool may_walk(const std::string& root) const;
  // Whether a catalogue row's folder (or a folder its item offers as a
  // part) may be walked and offered: may_walk, and it leads into none of
  // the user's own folders.
  bool may_walk_row(const std::string& folder) const;

 private:
  std::mutex mu_;  // guards total and last_emit in notify_progress
};

}  // namespace scan
