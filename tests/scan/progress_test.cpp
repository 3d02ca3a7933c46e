#include "scan/progress.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "platform/headless/headless.h"

namespace {

using namespace std::chrono_literals;

class Progress : public testing::Test {
 protected:
  void SetUp() override {
    clock = base::install_fake_clock();
    rec = platform::headless::install();
  }
  void TearDown() override {
    platform::services() = platform::default_services();
    base::reset_clock();
  }
  std::vector<std::string> payloads(const char* event = "scan-progress") {
    std::vector<std::string> out;
    for (const auto& e : rec->events_named(event)) out.push_back(e.payload);
    return out;
  }
  std::shared_ptr<base::FakeClock> clock;
  std::shared_ptr<platform::headless::Recorder> rec;
  std::shared_ptr<scan::ScanControl> control = std::make_shared<scan::ScanControl>();
};

TEST_F(Progress, EmitsOnlyWhenStrictlyMoreThanFiftyMillisecondsPassed) {
  scan::ScanState st(control, "scan-progress");
  st.notify_progress("/a", 100);  // at once: nothing
  clock->advance(50ms);
  st.notify_progress("/b", 20);  // exactly 50 ms: nothing
  EXPECT_TRUE(payloads().empty());
  EXPECT_EQ(st.total, 120u);

  clock->advance(1ns);
  st.notify_progress("/c", 3);  // just over: carries the total with its own bytes
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"path":"/c","bytesScanned":123})"}));

  clock->advance(50ms);
  st.notify_progress("/d", 0);
  EXPECT_EQ(payloads().size(), 1u);
  clock->advance(1ms);
  st.notify_progress("/e", 0);  // 51 ms after the last event; 0 bytes may emit
  EXPECT_EQ(payloads().back(), R"({"path":"/e","bytesScanned":123})");
  EXPECT_EQ(payloads().size(), 2u);
  // No final event: bytes of the last 50 ms stay in the total only.
  st.notify_progress("/f", 7);
  EXPECT_EQ(payloads().size(), 2u);
  EXPECT_EQ(st.total, 130u);
}

// Walkers hand over the path as they reached it; the event carries it as
// text, a byte that is not part of a character read as U+FFFD.
TEST_F(Progress, APathThatIsNotTextGoesOutAsText) {
  scan::ScanState st(control, "scan-progress");
  clock->advance(51ms);
  st.notify_progress("/home/u/caf\xe9", 0);
  EXPECT_EQ(payloads(), (std::vector<std::string>{"{\"path\":\"/home/u/caf\xEF\xBF\xBD\",\"bytesScanned\":0}"}));
}

TEST_F(Progress, AFailedEmitStillMovesTheThrottle) {
  int calls = 0;
  platform::services().emit = [&](const std::string&, const std::string&) -> base::Status {
    ++calls;
    return base::err("no window");
  };
  scan::ScanState st(control, "explore-progress");
  clock->advance(51ms);
  st.notify_progress("/a", 1);
  EXPECT_EQ(calls, 1);
  clock->advance(30ms);
  st.notify_progress("/b", 1);  // 81 ms since start but 30 since the failed emit
  EXPECT_EQ(calls, 1);
  clock->advance(21ms);
  st.notify_progress("/c", 1);
  EXPECT_EQ(calls, 2);
}

TEST_F(Progress, UsesItsEventNameAndTheSharedCancelFlag) {
  scan::ScanState st(control, "explore-progress");
  clock->advance(60ms);
  st.notify_progress("/Volumes/X/caf\xE9", 9);
  EXPECT_TRUE(payloads("scan-progress").empty());
  EXPECT_EQ(payloads("explore-progress"),
            (std::vector<std::string>{"{\"path\":\"/Volumes/X/caf\xEF\xBF\xBD\",\"bytesScanned\":9}"}));

  EXPECT_FALSE(st.cancel_requested());
  control->cancel_requested = true;
  EXPECT_TRUE(st.cancel_requested());
  scan::ScanState other(control, "scan-progress");
  EXPECT_TRUE(other.cancel_requested());
}

}  // namespace
