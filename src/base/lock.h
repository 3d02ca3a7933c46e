// A mutex-guarded value that remembers when a thread ended abnormally (an
// exception unwinding) while holding it. Once broken it stays broken; each
// user decides what its operations do then (most reject with kPoisoned).
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

inline constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

template <class T>
class PoisonLock {
 public:
  class Guard {
   public:
    Guard(PoisonLock& owner) : owner_(&owner), lock_(owner.mu_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&&) = default;
    ~Guard() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the lock broken on purpose (a test, or a caller that caught a
    // failure it cannot recover from).
    void poison() { owner_->poisoned_ = true; }

   private:
    PoisonLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  PoisonLock() = default;
  explicit PoisonLock(T value) : value_(std::move(value)) {}

  // The guard, or nothing when the lock is broken.
  std::optional<Guard> lock() {
    Guard g(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Guard>(std::move(g));
  }

  // The guard even when broken (for readers the Part lets through).
  Guard lock_ignoring_poison() { return Guard(*this); }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mu_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace base
