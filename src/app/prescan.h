// The size index (module prescan): its managed state, the busy flag with
// which scans and cleans hold it back, its state files, the freshness rule,
// stored listings and invalidation. The background bursts are in
// prescan_burst.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"

namespace prescan {

struct PrescanState {
  // Fields are added by the size index; the scan and the cleaner use only
  // user_busy (through UserBusyGuard) and invalidate().
  std::atomic<bool> user_busy{false};
};

// Sets user_busy while it lives; does nothing when no PrescanState is
// registered. Not a count: the first of two overlapping guards to end clears it.
struct UserBusyGuard {
  explicit UserBusyGuard(const app::App& app);
  ~UserBusyGuard();
  UserBusyGuard(const UserBusyGuard&) = delete;
  UserBusyGuard& operator=(const UserBusyGuard&) = delete;

  std::shared_ptr<PrescanState> state;
};

// Drops every stored folder equal to, inside or containing one of the paths.
void invalidate(const app::App& app, const std::vector<std::string>& paths);

}  // namespace prescan
