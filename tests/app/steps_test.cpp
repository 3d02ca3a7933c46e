#include "app/steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Records which steps ran, in the order they ended.
struct Log {
  std::mutex mu;
  std::vector<int> ended;
  void end(int n) {
    std::lock_guard<std::mutex> lock(mu);
    ended.push_back(n);
  }
  size_t at(int n) {
    std::lock_guard<std::mutex> lock(mu);
    for (size_t i = 0; i < ended.size(); ++i)
      if (ended[i] == n) return i;
    return ended.size();
  }
};

TEST(StepRunner, AStepStartsOnlyAfterTheStepsItComesAfter) {
  for (unsigned threads : {0u, 1u, 3u, 7u}) {
    SCOPED_TRACE(threads);
    Log log;
    steps::Runner runner(threads);
    // 0 and 1 wait for nothing; 2 after 0; 3 after 2 (so after 0 too); 4 after 1 and 3.
    const size_t a = runner.add([&] { log.end(0); });
    const size_t b = runner.add([&] { log.end(1); });
    const size_t c = runner.add([&] { log.end(2); }, {a});
    const size_t d = runner.add([&] { log.end(3); }, {c});
    const size_t e = runner.add([&] { log.end(4); }, {b, d});
    // Waiting for the last step alone runs the whole chain, also with no thread to help.
    runner.wait(e);
    for (size_t i : {a, b, c, d}) runner.wait(i);
    EXPECT_EQ(log.ended.size(), 5u);
    EXPECT_LT(log.at(0), log.at(2));
    EXPECT_LT(log.at(2), log.at(3));
    EXPECT_LT(log.at(3), log.at(4));
    EXPECT_LT(log.at(1), log.at(4));
  }
}

TEST(StepRunner, StepsRunSideBySideWhileTheCallerWaits) {
  // Each of the two steps ends only once the other has begun: they can only
  // end at all when they run at the same time, whichever threads take them.
  std::latch both_began(2);
  std::atomic<int> ended{0};
  auto step = [&] {
    both_began.count_down();
    both_began.wait();
    ++ended;
  };
  steps::Runner runner(2);
  const size_t first = runner.add(step);
  const size_t second = runner.add(step);
  runner.wait(first);
  runner.wait(second);
  EXPECT_EQ(ended.load(), 2);
}

// A step that only waits on a program (held here until the test lets it
// go) runs on a thread of its own: the one helper and the caller still run
// two steps side by side while it is held, as they do without it.
TEST(StepRunner, AStepOnItsOwnThreadTakesNoThreadFromTheOthers) {
  std::atomic<bool> release{false}, held{false};
  std::atomic<int> began{0};
  // Ends once both steps have begun; gives up after a while, so a fault
  // fails the test instead of hanging it.
  auto side_by_side = [&] {
    ++began;
    for (int i = 0; i < 20000 && began < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return began >= 2;
  };
  std::atomic<int> met{0};
  steps::Runner runner(1);
  const size_t tool = runner.add(
      [&] {
        held = true;
        while (!release) std::this_thread::yield();
      },
      {}, steps::Runner::Kind::OwnThread);
  const size_t first = runner.add([&] { met += side_by_side(); });
  const size_t second = runner.add([&] { met += side_by_side(); });
  // The caller waits on a step after both, so it takes whichever of the two
  // the helper has not: waiting on one of them alone, it would take only
  // that one, and the other would wait for the helper.
  runner.wait(runner.add([] {}, {first, second}));
  EXPECT_EQ(met.load(), 2) << "the two steps did not run side by side";
  release = true;
  runner.wait(tool);
  EXPECT_TRUE(held.load());

  // With nobody to wait on, the caller does not take it either: it comes
  // after a step, and its thread runs it once that step has ended.
  std::atomic<bool> after_ran{false};
  steps::Runner none(0);
  const size_t before = none.add([] {});
  const size_t own = none.add([&] { after_ran = true; }, {before}, steps::Runner::Kind::OwnThread);
  none.wait(own);
  EXPECT_TRUE(after_ran.load());
}

TEST(StepRunner, AThrowingStepRethrowsInTheCallerAndStopsWhatComesAfterIt) {
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> after_ran{false}, other_ran{false};
    steps::Runner runner(threads);
    const size_t bad = runner.add([] { throw std::runtime_error("disk gone"); });
    const size_t after = runner.add([&] { after_ran = true; }, {bad});
    const size_t other = runner.add([&] { other_ran = true; });
    EXPECT_THROW(runner.wait(bad), std::runtime_error);
    try {
      runner.wait(after);
      ADD_FAILURE() << "a step after a failed one returned";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "disk gone");
    }
    EXPECT_FALSE(after_ran);
    runner.wait(other);
    EXPECT_TRUE(other_ran);
  }
}

TEST(StepRunner, EndingTheRunnerWaitsForTheStepsGoing) {
  std::atomic<int> ran{0};
  std::promise<void> started, release;
  std::thread releaser;
  {
    steps::Runner runner(1);
    runner.add([&] {
      started.set_value();
      release.get_future().wait();
      ++ran;  // the step reads and writes what the caller's frame holds
    });
    started.get_future().wait();
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.set_value();
    });
  }
  EXPECT_EQ(ran.load(), 1);
  releaser.join();
}

TEST(StepRunner, AStepCanComeOnlyAfterOneAddedBefore) {
  steps::Runner runner(0);
  EXPECT_THROW(runner.add([] {}, {0}), std::out_of_range);
}

}  // namespace
