#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include "app/monitor.h"
#include "app/tray.h"
#include "base/atomic_file.h"
#include "app/window_visibility.h"
#include "platform/headless/headless.h"
#include "support/fixture.h"

namespace {

// A fake home (the state files land there) and the headless desktop.
struct Desktop {
  support::FakeHome home;
  support::ScopedEnv data_home{"XDG_DATA_HOME", std::nullopt};
  std::shared_ptr<platform::headless::Recorder> rec;
  std::vector<platform::TrayIcon> trays;
  bool tray_fails = false;

  explicit Desktop(bool with_window = true) : rec(platform::headless::install(with_window)) {
    platform::services().create_tray = [this](const platform::TrayIcon& icon) -> base::Status {
      if (tray_fails) return base::err("tray host unavailable");
      trays.push_back(icon);
      return base::Status::success();
    };
  }
  bool visible() { return rec->windows.count("main") && rec->windows["main"]; }
};

TEST(Lifecycle, HiddenFlagMustMatchExactly) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  } cases[] = {
      {{"/usr/bin/tolva", "--hidden"}, true},
      {{"/usr/bin/tolva", "--hidden", "x"}, true},
      {{"/usr/bin/tolva", "a", "b", "--hidden"}, true},
      {{"--hidden"}, true},  // the program path counts too
      {{"/usr/bin/tolva"}, false},
      {{"/usr/bin/tolva", "--Hidden"}, false},
      {{"/usr/bin/tolva", "--hidden=1"}, false},
      {{"/usr/bin/tolva", "-hidden"}, false},
      {{"/usr/bin/tolva", "--hidden "}, false},
  };
  for (const auto& c : cases) {
    Desktop d;
    app::App app;
    ASSERT_TRUE(lifecycle::setup_app(app, c.args).ok());
    ASSERT_EQ(d.trays.size(), 1u);
    if (c.hidden) {
      EXPECT_FALSE(d.visible());
      EXPECT_EQ(d.rec->activation, std::vector<bool>{false}) << c.args.back();
      EXPECT_TRUE(d.rec->shown.empty());
    } else {
      EXPECT_TRUE(d.visible()) << c.args.back();
      EXPECT_TRUE(d.rec->activation.empty());  // left at the default, regular
    }
  }
}

TEST(Lifecycle, SetupCreatesTheTrayWithItsMenu) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  ASSERT_EQ(d.trays.size(), 1u);
  const auto& t = d.trays[0];
  EXPECT_EQ(t.id, "main");
  EXPECT_EQ(t.tooltip, "Tolva");
  EXPECT_TRUE(t.is_template);
  EXPECT_EQ(t.png.substr(1, 3), "PNG");
  EXPECT_EQ(t.app_icon_name, "com.tolva.app");  // in colour where nothing tints the glyph
  ASSERT_EQ(t.menu.size(), 4u);
  EXPECT_EQ(t.menu[0].label, "Open Tolva");
  EXPECT_EQ(t.menu[1].id, "monitor_toggle");
  EXPECT_EQ(t.menu[1].label, "Monitor disk space");
  EXPECT_TRUE(t.menu[1].is_check);
  EXPECT_FALSE(t.menu[1].checked);  // the monitor starts off
  EXPECT_TRUE(t.menu[2].separator);
  EXPECT_EQ(t.menu[3].id, "quit");
  EXPECT_EQ(t.menu[3].label, "Quit Tolva");
}

TEST(Lifecycle, TrayFailureStopsSetupBeforeTheWindowShows) {
  Desktop d;
  d.tray_fails = true;
  app::App app;
  auto s = lifecycle::setup_app(app, {"tolva"});
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "tray host unavailable");
  EXPECT_FALSE(d.visible());
  EXPECT_TRUE(d.rec->shown.empty());
}

TEST(Lifecycle, CloseWithMonitorOnHidesToTheBackground) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  ASSERT_TRUE(d.visible());
  d.rec->activation.clear();
  EXPECT_TRUE(lifecycle::close_requested(app, true));  // close cancelled
  EXPECT_FALSE(d.visible());
  EXPECT_EQ(d.rec->activation, std::vector<bool>{false});
  EXPECT_TRUE(d.rec->exits.empty());
}

TEST(Lifecycle, CloseWithMonitorOffLetsTheWindowClose) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  EXPECT_FALSE(lifecycle::close_requested(app, false));
  EXPECT_TRUE(d.rec->hidden.empty());
  EXPECT_TRUE(d.rec->activation.empty());
}

TEST(Lifecycle, SecondLaunchAndReopenShowTheWindowPolicyFirst) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva", "--hidden"}).ok());
  ASSERT_FALSE(d.visible());
  d.rec->clear();
  lifecycle::handle_second_instance(app, {"tolva", "--hidden"}, "/tmp");  // its "--hidden" is ignored
  EXPECT_TRUE(d.visible());
  EXPECT_EQ(d.rec->activation, std::vector<bool>{true});
  EXPECT_EQ(d.rec->shown, std::vector<std::string>{"main"});

  lifecycle::handle_second_instance(app, {"tolva"}, "/");  // already visible: shown again
  lifecycle::handle_reopen(app);
  EXPECT_EQ(d.rec->shown.size(), 3u);
  EXPECT_EQ(d.rec->activation, (std::vector<bool>{true, true, true}));
}

TEST(WindowVisibility, WithoutTheWindowOnlyThePolicyChanges) {
  Desktop d(false);
  app::App app;
  window_visibility::hide_to_background(app);
  EXPECT_EQ(d.rec->activation, std::vector<bool>{false});
  window_visibility::show_main_window(app);
  EXPECT_EQ(d.rec->activation, (std::vector<bool>{false, true}));
  EXPECT_TRUE(d.rec->windows.empty());
}

TEST(Tray, MenuEvents) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva", "--hidden"}).ok());
  d.rec->clear();

  tray::handle_tray_menu_event(app, "open");
  EXPECT_TRUE(d.visible());
  EXPECT_EQ(d.rec->activation, std::vector<bool>{true});

  tray::handle_tray_menu_event(app, "something-else");
  EXPECT_TRUE(d.rec->exits.empty());

  tray::handle_tray_menu_event(app, "quit");
  EXPECT_EQ(d.rec->exits, std::vector<int>{0});
}

TEST(Tray, MonitorToggleStoresRebuildsAndTellsThePage) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  d.rec->clear();

  tray::handle_tray_menu_event(app, "monitor_toggle");
  EXPECT_TRUE(monitor::is_monitor_enabled(app));
  EXPECT_TRUE(d.rec->autostart);
  ASSERT_EQ(d.rec->tray_menus.size(), 1u);
  EXPECT_TRUE(d.rec->tray_menus[0][1].checked);
  auto stored = base::read_file(d.home.path(".local/share/com.tolva.app/monitor_config.json"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(base::parse_json(*stored)["monitorEnabled"].get<bool>());

  tray::handle_tray_menu_event(app, "monitor_toggle");
  EXPECT_FALSE(monitor::is_monitor_enabled(app));
  EXPECT_TRUE(d.rec->autostart);  // switching off leaves launch at login on
  ASSERT_EQ(d.rec->tray_menus.size(), 2u);
  EXPECT_FALSE(d.rec->tray_menus[1][1].checked);

  auto ev = d.rec->events_named("monitor-config-changed");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].payload, "true");
  EXPECT_EQ(ev[1].payload, "false");
}

TEST(Tray, FailedSaveStillTellsThePageAndKeepsTheMenu) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  d.rec->clear();
  // The settings file cannot be written: a folder stands in its place.
  std::string file = d.home.path(".local/share/com.tolva.app/monitor_config.json");
  std::remove(file.c_str());
  d.home.dir(".local/share/com.tolva.app/monitor_config.json");
  tray::handle_tray_menu_event(app, "monitor_toggle");
  auto ev = d.rec->events_named("monitor-config-changed");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, "true");
  EXPECT_TRUE(d.rec->tray_menus.empty());
  EXPECT_FALSE(d.rec->autostart);
}

TEST(Lifecycle, CloseFollowsTheStoredMonitorSwitch) {
  Desktop d;
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  EXPECT_FALSE(lifecycle::handle_close_requested(app));  // monitor off: the close goes ahead
  EXPECT_TRUE(d.visible());
  ASSERT_TRUE(monitor::apply_monitor_enabled(app, true));
  EXPECT_TRUE(lifecycle::handle_close_requested(app));  // on: hidden instead
  EXPECT_FALSE(d.visible());
  EXPECT_EQ(d.rec->activation.back(), false);
}

TEST(Lifecycle, TrayStartsTickedWhenTheMonitorWasOn) {
  Desktop d;
  d.home.file(".local/share/com.tolva.app/monitor_config.json", R"({"monitorEnabled": true})");
  app::App app;
  ASSERT_TRUE(lifecycle::setup_app(app, {"tolva"}).ok());
  ASSERT_EQ(d.trays.size(), 1u);
  EXPECT_TRUE(d.trays[0].menu[1].checked);
}

TEST(Tray, RebuildReplacesTheWholeMenu) {
  Desktop d;
  app::App app;
  tray::rebuild_menu(app);
  ASSERT_EQ(d.rec->tray_menus.size(), 1u);
  EXPECT_EQ(d.rec->tray_menus[0].size(), 4u);
  auto ticked = tray::build_tray_menu(true);
  EXPECT_TRUE(ticked[1].checked);
  for (const auto& i : ticked) EXPECT_TRUE(i.enabled);
}

TEST(Lifecycle, RunRegistersPluginsInOrderThenBuildsThenRunsSetup) {
  Desktop d;
  app::App app;
  std::vector<std::string> log;
  lifecycle::Shell shell;
  shell.register_plugin = [&](const std::string& p) {
    log.push_back("plugin " + p);
    return base::Status::success();
  };
  shell.build = [&](context::Context c) {
    log.push_back("build " + c.config.identifier);
    return base::Status::success();
  };
  shell.run_loop = [&](std::function<base::Status()> ready) {
    d.rec->windows["main"] = false;  // the shell creates the window hidden
    log.push_back("ready");
    EXPECT_TRUE(ready().ok());
    return 7;
  };
  EXPECT_EQ(lifecycle::run(shell, app, {"tolva"}, assets::AssetTable{}), 7);
  std::vector<std::string> want = {"plugin single-instance", "plugin opener", "plugin notification",
                                   "plugin updater", "plugin process", "plugin autostart",
                                   "build com.tolva.app", "ready"};
  EXPECT_EQ(log, want);
  EXPECT_TRUE(d.visible());
}

TEST(LifecycleDeathTest, ContextFailureExitsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto failing = [](assets::AssetTable) -> base::Result<context::Context> {
    return base::err("called `Result::unwrap()` on an `Err` value: bad version");
  };
  EXPECT_EXIT(lifecycle::build_context_on_thread(assets::AssetTable{}, failing), testing::ExitedWithCode(101),
              "generated application context panicked during creation");
  auto throwing = [](assets::AssetTable) -> base::Result<context::Context> { throw std::runtime_error("boom"); };
  EXPECT_EXIT(lifecycle::build_context_on_thread(assets::AssetTable{}, throwing), testing::ExitedWithCode(101),
              "panicked during creation: boom");
}

TEST(Lifecycle, ContextThreadHasAnEightMebibyteStack) {
  // A builder that needs most of 8 MiB of stack would crash on a small one.
  auto deep = [](assets::AssetTable t) -> base::Result<context::Context> {
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = big[0];
    return context::build_context(t);
  };
  auto c = lifecycle::build_context_on_thread(assets::AssetTable{}, deep);
  EXPECT_EQ(c.config.identifier, "com.tolva.app");
}

}  // namespace
