// The size index's background bursts. One detached thread, in the
// background scheduling class, waits two minutes after start-up and then
// measures the home folder and the chosen volumes in time-boxed bursts
// (40 s then a 2,400 s pause on battery, 120 s then 600 s on mains), with a
// 100 ms sleep after every 50 ms of work. A burst stores every folder down
// to level 5 (child lists down to level 3, at most 250 children), each
// measured down to 16 levels below it like the live walks, reuses
// fresh subfolders stored earlier, and stops at its next entry when a scan,
// clean or Trash emptying starts or the index is switched off.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/app.h"
#include "base/clock.h"
#include "scan/walks.h"

namespace prescan {

inline constexpr std::chrono::seconds kFirstWait{120};
inline constexpr std::chrono::seconds kBatteryBudget{40};
inline constexpr std::chrono::seconds kBatteryPause{2400};
inline constexpr std::chrono::seconds kMainsBudget{120};
inline constexpr std::chrono::seconds kMainsPause{600};
inline constexpr uint32_t kDeepestStored = 5;
// A folder's size counts its tree down to scan::kMaxDepth levels below it,
// as the live walks do, so the deepest stored folder needs that many levels.
inline constexpr uint32_t kDeepestRead = kDeepestStored + scan::kMaxDepth;
inline constexpr uint32_t kDeepestWithChildren = 3;
inline constexpr size_t kMostChildren = 250;
inline constexpr size_t kMostFolders = 50'000;
inline constexpr std::chrono::milliseconds kWorkSlice{50};
inline constexpr std::chrono::milliseconds kPause{100};
inline constexpr std::chrono::milliseconds kReportEvery{500};

// True when `pmset -g batt` says the machine draws from "Battery Power";
// false when pmset cannot start (mains is assumed).
bool on_battery();

// One running burst.
struct Burst {
  app::App app;
  uint64_t started_at = 0;  // Unix seconds: the `at` of what it stores, the freshness reference
  uint64_t stored = 0;
  base::Monotonic deadline;
  base::Monotonic last_pause;
  base::Monotonic last_report;

  // Budget spent, the user busy, or the index switched off (or its switch
  // lock broken).
  bool should_stop() const;
  // (go on, allocated bytes of the tree); go on false means stop now.
  std::pair<bool, uint64_t> index_dir(const std::string& folder, uint32_t level);
  // After a folder was stored: the status path follows it; "prescan-progress"
  // at most every 500 ms and only while the window "main" is visible.
  void report(const std::string& folder);

 private:
  // Bytes of regular files by how many levels below a folder they lie
  // (0: in the folder itself), down to scan::kMaxDepth.
  using Depths = std::array<uint64_t, scan::kMaxDepth + 1>;
  std::pair<bool, uint64_t> index_at(int parent_fd, const std::string& name, const std::string& folder, uint32_t level,
                                     Depths& depths);
  void pause_if_due();
};

// One burst with this budget: nothing at all when the user is busy or the
// index is off; otherwise "prescan-active" true, the walk of the roots,
// then (when it stored a folder) trimming to 50,000 folders and the save of
// the cache file, then "prescan-active" false: the first answer from the
// index after the event does not wait for the save.
void run_burst(const app::App& app, std::chrono::nanoseconds budget);

// The index thread's body after its scheduling class is set: the first
// wait, then bursts and pauses for as long as keep_going() says.
void index_loop(const app::App& app, std::chrono::nanoseconds first_wait, const std::function<bool()>& keep_going);

// Starts the detached index thread with its own copy of the handle. The
// first wait is kFirstWait unless given (the headless driver shortens it).
void start_index_thread(app::App& app);
void start_index_thread(app::App& app, std::chrono::nanoseconds first_wait);

}  // namespace prescan
