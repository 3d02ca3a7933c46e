/*
 * Checks the low disk space monitor: how its config is written and read, when a reading posts a
 * notice, and what switching it on or off changes. The fixture gives an App a small threshold, a
 * fake df and a fake clock, so a test sets free space and time and then runs monitor::tick.
 * Config, arming and the time of the last notice sit behind the runtime's lock, where tests read
 * or change them between ticks. Each tick starts from what the one before left there, so the order
 * of checks within a test matters.
 */
#include "app/monitor.h"

#include "base/lock.h"
#include "services_env.h"

namespace {

using services_test::ServicesEnv;
using namespace std::chrono_literals;

TEST(MonitorConfigFile, DefaultsTextAndReading) {
  EXPECT_EQ(monitor::config_text({}),
            "{\n  \"monitorEnabled\": false,\n  \"thresholdBytes\": 1073741824,\n  \"rearmBytes\": 1610612736,\n"
            "  \"renotifyHours\": 6,\n  \"lastNotifiedAt\": 0\n}");
  EXPECT_EQ(
      base::dump_json(monitor::to_json({})),
      R"({"monitorEnabled":false,"thresholdBytes":1073741824,"rearmBytes":1610612736,"renotifyHours":6,"lastNotifiedAt":0})");

  // A missing field takes its default and leaves the rest of the text valid.
  auto only_switch = monitor::parse_config(R"({"monitorEnabled": true})");
  EXPECT_TRUE(only_switch.monitor_enabled);
  EXPECT_EQ(only_switch.threshold_bytes, 1073741824u);
  EXPECT_EQ(only_switch.renotify_hours, 6u);

  // Unknown keys are skipped, even with a repeated key nested inside them; a repeated
  // monitorEnabled, below, spoils the whole text. Zero is a valid renotifyHours.
  auto full = monitor::parse_config(
      R"({"monitorEnabled":true,"thresholdBytes":5,"rearmBytes":7,"renotifyHours":0,"lastNotifiedAt":9,"other":[1,{"a":1,"a":2}]})");
  EXPECT_EQ(full.threshold_bytes, 5u);
  EXPECT_EQ(full.rearm_bytes, 7u);
  EXPECT_EQ(full.renotify_hours, 0u);
  EXPECT_EQ(full.last_notified_at, 9u);

  // Each of these reads as all defaults.
  for (const char* bad :
       {R"({"monitorEnabled":true,"monitorEnabled":true})", R"({"monitorEnabled":true,"thresholdBytes":null})",
        R"({"monitorEnabled":true,"thresholdBytes":-1})", R"({"monitorEnabled":true,"thresholdBytes":1.5})",
        R"({"monitorEnabled":"yes"})", R"({"monitorEnabled":true} x)", R"([true])", "", "{"}) {
    SCOPED_TRACE(bad);
    auto c = monitor::parse_config(bad);
    // Several of the texts set monitorEnabled to true before the bad part, so false here shows
    // that one bad field discards everything, not just itself.
    EXPECT_FALSE(c.monitor_enabled);
    EXPECT_EQ(c.threshold_bytes, 1073741824u);
  }
}

class Monitor : public ServicesEnv {
 protected:
  app::App app;
  std::shared_ptr<base::FakeClock> clock;

  // In df's 1 KiB blocks; SetUp multiplies by 1024, giving 102400 and 153600 bytes.
  static constexpr uint64_t kThresholdBlocks = 100, kRearmBlocks = 150;

  void SetUp() override {
    ServicesEnv::SetUp();
    clock = base::install_fake_clock();
    monitor::MonitorConfig c;
    c.monitor_enabled = true;
    c.threshold_bytes = kThresholdBlocks * 1024;
    c.rearm_bytes = kRearmBlocks * 1024;
    c.renotify_hours = 6;
    app.monitor = std::make_shared<monitor::MonitorState>(c);
    // 500 free blocks lie above both levels, so a tick without check() sees a healthy disk.
    fake_tool("df", df_output(1000, 500));
  }

  // One check with `avail` free 1 KiB blocks; true when a notice went out.
  bool check(uint64_t avail) {
    fake_tool("df", df_output(1000, avail));
    size_t before = notices();
    monitor::tick(app);
    return notices() > before;
  }
  // Takes rec->mu, which is not recursive: a test that holds it must let go before calling this or
  // check(), hence the inner scopes around such locks.
  size_t notices() {
    std::lock_guard<std::mutex> lock(rec->mu);
    return rec->notifications.size();
  }
  // A copy, with the lock released again on return, so call it anew after each tick.
  monitor::MonitorRuntime runtime() { return **app.monitor->runtime.lock(); }
  void arm(bool armed) { (*app.monitor->runtime.lock())->notice_armed = armed; }
};

TEST_F(Monitor, HysteresisAtItsBoundaries) {
  arm(true);
  // Low means strictly below: 100 blocks equal the threshold, while 99 blocks, 101376 bytes, are
  // under it.
  EXPECT_FALSE(check(kThresholdBlocks)) << "exactly the threshold is not low";
  EXPECT_TRUE(check(kThresholdBlocks - 1)) << "armed: the first low reading notifies";
  {
    std::lock_guard<std::mutex> lock(rec->mu);
    EXPECT_EQ(rec->notifications.back().title, "Low disk space");
    EXPECT_EQ(rec->notifications.back().body, platform::texts().low_space_notice_body);
  }
  EXPECT_FALSE(runtime().notice_armed);
  EXPECT_EQ(runtime().config.last_notified_at, static_cast<uint64_t>(base::unix_now()));
  // The time must reach the file as well as memory.
  EXPECT_NE(support::read_text(data_dir + "/monitor_config.json")
                .find("\"lastNotifiedAt\": " + std::to_string(base::unix_now())),
            std::string::npos);

  EXPECT_FALSE(check(10)) << "disarmed and within the re-notify interval";
  EXPECT_FALSE(check(kRearmBlocks - 1)) << "between the levels: no re-arm";
  EXPECT_FALSE(runtime().notice_armed);
  EXPECT_FALSE(check(10));
  // Re-arming posts nothing by itself; it only lets the next low reading through without waiting
  // out the interval.
  EXPECT_FALSE(check(kRearmBlocks)) << "exactly the re-arm level re-arms";
  EXPECT_TRUE(runtime().notice_armed);
  EXPECT_TRUE(check(10)) << "re-armed: notifies at once";

  // The six hours count from the notice just posted: 21599 seconds are too few, 21600 are enough,
  // and the refused check in between does not restart them.
  clock->advance(6h - 1s);
  EXPECT_FALSE(check(10));
  clock->advance(1s);
  EXPECT_TRUE(check(10)) << "six hours after the last notice";
}

TEST_F(Monitor, RenotifyZeroAndFailedPostsAndSwitchedOff) {
  (*app.monitor->runtime.lock())->config.renotify_hours = 0;
  EXPECT_TRUE(check(10));
  // The clock has not moved, so zero elapsed time already satisfies an interval of zero.
  EXPECT_TRUE(check(10)) << "renotifyHours 0: every check posts";

  {
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->notify_fails = true;
  }
  (*app.monitor->runtime.lock())->config.renotify_hours = 6;
  arm(true);
  // Moves the time on from the earlier notices, so the comparison below shows a fresh value was
  // stored.
  clock->advance(10s);
  monitor::tick(app);
  EXPECT_FALSE(runtime().notice_armed) << "a notice that cannot be posted still counts";
  EXPECT_EQ(runtime().config.last_notified_at, static_cast<uint64_t>(base::unix_now()));

  (*app.monitor->runtime.lock())->config.monitor_enabled = false;
  const size_t runs = runs_of("df");
  monitor::tick(app);
  EXPECT_EQ(runs_of("df"), runs) << "switched off: no reading at all";
}

TEST_F(Monitor, ClockBefore1970ReadsZero) {
  // Starts 100 seconds before 1970. Read as 0, the time since lastNotifiedAt is 0, short of six
  // hours; a negative time turned unsigned would look like a huge wait.
  clock->unix_start_nanos = -1'000'000'000LL * 100;
  EXPECT_FALSE(check(10)) << "now 0 and lastNotifiedAt 0: only an armed notice";
  arm(true);
  EXPECT_TRUE(check(10));
  EXPECT_EQ(runtime().config.last_notified_at, 0u);
}

TEST_F(Monitor, UnusableDfChangesNothing) {
  arm(true);
  fake_tool("df", "garbage\n", 1);
  monitor::tick(app);
  EXPECT_EQ(notices(), 0u);
  // Still armed, so the next usable low reading can notify at once.
  EXPECT_TRUE(runtime().notice_armed);
}

TEST_F(Monitor, LoopChecksOncePerMinute) {
  int rounds = 0;
  // The condition holds for rounds 0, 1 and 2 and fails on the fourth call: three checks, a minute
  // of fake time each, 180 seconds in all.
  monitor::monitor_loop(app, [&] { return rounds++ < 3; });
  const std::string once = "-k " + home + "\n";
  EXPECT_EQ(tool_log("df"), once + once + once);
  EXPECT_EQ(clock->elapsed, 180s);
}

// macOS measures the startup disk and says so; Linux measures the file
// system that holds the home folder, and names that.
TEST_F(Monitor, MeasuresAndNamesThePlatformsDisk) {
  struct Case {
    const platform::Texts* texts;
    std::function<std::string()> disk;
    std::string measured, body;
  } cases[] = {
      {&platform::macos_texts(), [] { return std::string("/"); }, "/",
       "Less than 1 GB free on your startup disk. Open Tolva to reclaim space."},
      {&platform::linux_texts(), platform::default_services().measured_disk, home,
       "Less than 1 GB free on the disk that holds your home folder. Open Tolva to reclaim space."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts->platform);
    platform::services().texts = *c.texts;
    platform::services().measured_disk = c.disk;
    // The notice of the previous pass disarmed the monitor, and the clock stands still, so each
    // pass has to arm it again.
    arm(true);
    ASSERT_TRUE(check(kThresholdBlocks - 1));
    EXPECT_EQ(tools->calls("df").back(), (std::vector<std::string>{"-k", c.measured}));
    std::lock_guard<std::mutex> lock(rec->mu);
    EXPECT_EQ(rec->notifications.back().body, c.body);
  }
}

TEST_F(Monitor, ApplySavesArmsRebuildsAndEnablesLaunchAtLogin) {
  (*app.monitor->runtime.lock())->config.monitor_enabled = false;
  auto on = monitor::apply_monitor_enabled(app, true);
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_TRUE(on->monitor_enabled);
  EXPECT_TRUE(runtime().notice_armed);
  EXPECT_TRUE(rec->autostart);
  // Read back from disk, which shows that the change was saved and that the threshold kept its own
  // value instead of the default.
  EXPECT_EQ(monitor::load_config(app).monitor_enabled, true);
  EXPECT_EQ(monitor::load_config(app).threshold_bytes, kThresholdBlocks * 1024);

  auto off = monitor::apply_monitor_enabled(app, false);
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(monitor::is_monitor_enabled(app));
  EXPECT_TRUE(rec->autostart) << "switching off never disables launch at login";
  EXPECT_TRUE(runtime().notice_armed) << "switching off leaves the arming as it was";
}

TEST_F(Monitor, SwitchingOnLeavesLaunchAtLoginTheUserTurnedOffInTheDesktop) {
  (*app.monitor->runtime.lock())->config.monitor_enabled = false;
  rec->autostart_turned_off = true;
  auto on = monitor::apply_monitor_enabled(app, true);
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_TRUE(monitor::is_monitor_enabled(app));
  EXPECT_FALSE(rec->autostart) << "the entry the desktop turned off was written again";
}

TEST_F(Monitor, ApplyWithAFailingSaveReportsAtOnce) {
  (*app.monitor->runtime.lock())->config.monitor_enabled = false;
  // The data folder cannot be created under a plain file.
  support::write_file(root + "/blocker", "");
  // With a plain file as the data root, creating the folder fails with a real system error.
  setenv("XDG_DATA_HOME", (root + "/blocker").c_str(), 1);
  auto r = monitor::apply_monitor_enabled(app, true);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
  // Memory changes first, then the file is saved; a failed save stops there, before launch at
  // login is enabled or the tray menu rebuilt.
  EXPECT_TRUE(monitor::is_monitor_enabled(app)) << "memory already changed";
  EXPECT_FALSE(rec->autostart);
  std::lock_guard<std::mutex> lock(rec->mu);
  EXPECT_TRUE(rec->tray_menus.empty());
}

TEST_F(Monitor, BrokenLock) {
  {
    // The scope releases the guard before the calls below take the lock themselves.
    auto g = app.monitor->runtime.lock();
    g->poison();
  }
  // A broken lock reads as switched off here, comes back as an error from the calls that return a
  // result, and makes tick skip df.
  EXPECT_FALSE(monitor::is_monitor_enabled(app));
  auto got = monitor::get_monitor_config(*app.monitor);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "poisoned lock: another task failed inside");
  auto set = monitor::apply_monitor_enabled(app, true);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "poisoned lock: another task failed inside");
  monitor::tick(app);
  EXPECT_EQ(runs_of("df"), 0u);
}

}  // namespace
