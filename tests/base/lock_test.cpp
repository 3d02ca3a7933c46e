#include "base/lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(PoisonLock, AThreadThatThrowsWhileHoldingItBreaksIt) {
  base::PoisonLock<std::vector<int>> lock;
  std::thread t([&] {
    try {
      auto g = lock.lock();
      (*g)->push_back(1);
      throw std::runtime_error("failed inside");
    } catch (...) {
      // Threads catch everything at their top.
    }
  });
  t.join();
  EXPECT_TRUE(lock.poisoned());
  EXPECT_FALSE(lock.lock().has_value());
  EXPECT_FALSE(lock.lock().has_value());  // and stays broken
  auto g = lock.lock_ignoring_poison();
  EXPECT_EQ(*g, std::vector<int>{1});  // what the failed thread wrote is still there
  EXPECT_STREQ(base::kPoisoned, "poisoned lock: another task failed inside");
}

TEST(PoisonLock, OrdinaryUseAndCaughtFailuresLeaveItWhole) {
  base::PoisonLock<int> lock(5);
  {
    auto g = lock.lock();
    ASSERT_TRUE(g.has_value());
    **g += 1;
    try {
      throw std::runtime_error("handled while holding");
    } catch (...) {
    }
  }
  // A guard taken and released inside a destructor that runs while another
  // exception unwinds is not the failing holder.
  struct TakesLock {
    base::PoisonLock<int>& l;
    ~TakesLock() {
      auto g = l.lock();
      if (g) **g += 1;
    }
  };
  try {
    TakesLock t{lock};
    throw std::runtime_error("unrelated");
  } catch (...) {
  }
  EXPECT_FALSE(lock.poisoned());
  auto g = lock.lock();
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(**g, 7);
}

TEST(PoisonLock, PoisonOnPurpose) {
  base::PoisonLock<int> lock;
  lock.lock()->poison();
  EXPECT_TRUE(lock.poisoned());
  EXPECT_FALSE(lock.lock().has_value());
}

}  // namespace
