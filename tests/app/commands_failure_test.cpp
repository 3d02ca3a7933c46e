// A command whose body fails unexpectedly (an exception from deep inside)
// still answers the page exactly once, sync or async, and leaves the busy
// flag down.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/commands.h"
#include "app/prescan.h"
#include "platform/headless/headless.h"
#include "support/fixture.h"

namespace {

struct Answer {
  int calls = 0;
  bool ok = true;
  std::string text;
};

TEST(CommandFailures, AThrowingBodyIsAnsweredOnce) {
  support::FakeHome home;
  auto recorder = platform::headless::install();
  platform::services().emit = [](const std::string&, const std::string&) -> base::Status {
    throw std::runtime_error("emit broke");
  };
  app::App app;
  app.prescan = std::make_shared<prescan::PrescanState>();

  Answer sync;
  const base::Json clean_args = {{"paths", {home.path("x")}},
                                 {"ignoreSystemWriteFailures", false},
                                 {"keepPaths", base::Json::array()}};
  EXPECT_TRUE(commands::dispatch_command(app, "clean_files", clean_args, [&](bool ok, const std::string& t) {
    ++sync.calls;
    sync.ok = ok;
    sync.text = t;
  }));
  commands::wait_for_tasks();
  EXPECT_EQ(sync.calls, 1);
  EXPECT_FALSE(sync.ok);
  EXPECT_EQ(sync.text, "Tolva hit an internal error: emit broke");
  EXPECT_FALSE(app.prescan->user_busy.load());

  Answer async;
  std::mutex mu;
  EXPECT_TRUE(commands::dispatch_command(
      app, "start_scan", {{"skipNodeModules", false}, {"scanSnapshots", false}, {"keepPaths", base::Json::array()}},
      [&](bool ok, const std::string& t) {
        std::lock_guard<std::mutex> lock(mu);
        ++async.calls;
        async.ok = ok;
        async.text = t;
      }));
  commands::wait_for_tasks();
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(async.calls, 1);
  EXPECT_FALSE(async.ok);
  EXPECT_EQ(async.text, "Tolva hit an internal error: emit broke");
  EXPECT_FALSE(app.prescan->user_busy.load());
}

}  // namespace
