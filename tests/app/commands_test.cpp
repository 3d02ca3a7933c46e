// The dispatcher's frame: names, argument decoding and its errors, for the
// 17 commands.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "app/command_args.h"
#include "app/setup.h"
#include "platform/headless/headless.h"
#include "support/fixture.h"

namespace {

struct Answer {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
  bool ok = false;
  std::string text;
};

commands::Reply recorder(std::shared_ptr<Answer> a) {
  return [a](bool ok, const std::string& text) {
    std::lock_guard<std::mutex> lock(a->mu);
    a->count++;
    a->ok = ok;
    a->text = text;
    a->cv.notify_all();
  };
}

// Dispatches and waits for the one answer (async rows answer from their
// own thread). Nothing when the name is not handled.
std::optional<std::pair<bool, std::string>> call(app::App& app, const std::string& name, const base::Json& args) {
  auto a = std::make_shared<Answer>();
  bool handled = commands::dispatch_command(app, name, args, recorder(a));
  if (!handled) {
    EXPECT_EQ(a->count, 0) << name << " answered although not handled";
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(a->mu);
  a->cv.wait_for(lock, std::chrono::seconds(10), [&] { return a->count > 0; });
  EXPECT_EQ(a->count, 1) << name;
  return std::pair<bool, std::string>{a->ok, a->text};
}

base::Json J(const char* text) { return base::parse_json(text); }

// The application after start-up, its state files in a fake home.
struct Started {
  support::FakeHome home;
  support::ScopedEnv data_home{"XDG_DATA_HOME", std::nullopt};
  std::shared_ptr<platform::headless::Recorder> rec = platform::headless::install();
  app::App app;
  Started() { app::load_managed_state(app); }
};

TEST(Dispatcher, RejectsMissingAndIllTypedArgumentsNamingCommandAndKey) {
  Started st;
  auto& rec = st.rec;
  auto& app = st.app;
  struct Case {
    const char* cmd;
    const char* args;
    const char* key;  // the key the rejection names
  } cases[] = {
      {"start_scan", R"({"scanSnapshots":false,"keepPaths":[]})", "skipNodeModules"},
      {"start_scan", R"({"skipNodeModules":"no","scanSnapshots":false,"keepPaths":[]})", "skipNodeModules"},
      {"start_scan", R"({"skipNodeModules":false,"keepPaths":[]})", "scanSnapshots"},
      {"start_scan", R"({"skipNodeModules":false,"scanSnapshots":false})", "keepPaths"},
      {"start_scan", R"({"skipNodeModules":false,"scanSnapshots":false,"keepPaths":[1]})", "keepPaths"},
      {"start_scan", R"({"skipNodeModules":false,"scanSnapshots":false,"keepPaths":null})", "keepPaths"},
      {"clean_files", R"({"ignoreSystemWriteFailures":false,"keepPaths":[]})", "paths"},
      {"clean_files", R"({"paths":["/nowhere"],"trashPaths":"/nowhere","ignoreSystemWriteFailures":false,"keepPaths":[]})", "trashPaths"},
      {"clean_files", R"({"paths":["/nowhere"],"trashPaths":[2],"ignoreSystemWriteFailures":false,"keepPaths":[]})", "trashPaths"},
      {"clean_files", R"({"paths":[],"keepPaths":[]})", "ignoreSystemWriteFailures"},
      {"clean_files", R"({"paths":[],"ignoreSystemWriteFailures":false})", "keepPaths"},
      {"empty_trash", R"({"keepPaths":"/k"})", "keepPaths"},
      {"empty_trash", R"({"keepPaths":[3]})", "keepPaths"},
      {"explore_path", R"({})", "path"},
      {"explore_path", R"({"path":7})", "path"},
      {"set_selected_volumes", R"({})", "paths"},
      {"set_selected_volumes", R"({"paths":"/Volumes/X"})", "paths"},
      {"delete_snapshots", R"({})", "ids"},
      {"delete_snapshots", R"({"ids":[17]})", "ids"},
      {"set_monitor_config", R"({})", "enabled"},
      {"set_monitor_config", R"({"enabled":"yes"})", "enabled"},
      {"set_prescan_enabled", R"({})", "enabled"},
      {"set_prescan_enabled", R"({"enabled":1})", "enabled"},
      {"check_running_apps", R"({})", "names"},
      {"check_running_apps", R"({"names":"Slack"})", "names"},
  };
  for (const auto& c : cases) {
    auto r = call(app, c.cmd, J(c.args));
    ASSERT_TRUE(r) << c.cmd << " is not handled";
    EXPECT_FALSE(r->first) << c.cmd << " " << c.args;
    EXPECT_NE(r->second.find(std::string("`") + c.key + "`"), std::string::npos) << c.cmd << ": " << r->second;
    EXPECT_NE(r->second.find(std::string("`") + c.cmd + "`"), std::string::npos) << c.cmd << ": " << r->second;
  }
  // No body ran: nothing was emitted, nothing was scanned.
  EXPECT_TRUE(rec->events.empty());
  commands::wait_for_tasks();
}

// The commands the page calls, read from its one module that calls them.
std::set<std::string> page_commands() {
  const std::string source = support::read_text(TOLVA_SOURCE_DIR "/ui/src/commands.ts");
  static const std::regex call(R"re(\binvoke(<[^>(]*>)?\("([a-z_]+)")re");
  std::set<std::string> out;
  for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) out.insert((*it)[2]);
  return out;
}

TEST(Dispatcher, HandlesEveryCommandThePageCalls) {
  Started st;
  const std::set<std::string> names = page_commands();
  EXPECT_EQ(names.size(), 17u);
  EXPECT_TRUE(names.count("open_full_disk_access_settings"));
  // Without arguments: a command that takes some rejects at once; the
  // others run their bodies, harmless in a fake home. Each answers once.
  for (const auto& name : names) EXPECT_TRUE(call(st.app, name, J("null"))) << name << " is not handled";
  commands::wait_for_tasks();
}

TEST(Dispatcher, NamesMatchExactly) {
  platform::headless::install();
  app::App app;
  auto token = app.cancels->begin();
  for (const char* name : {"Cancel_scan", "CANCEL_SCAN", "cancel_scan ", " cancel_scan", "cancel-scan", "", "cancelScan",
                           "plugin:app|version"})
    EXPECT_FALSE(call(app, name, base::Json::object())) << "'" << name << "'";
  EXPECT_FALSE(token->cancel_requested.load());
  EXPECT_EQ(commands::not_found_text("Cancel_scan"), "Command Cancel_scan not found");
}

TEST(Dispatcher, CancelScanSetsTheFlagAndIgnoresUnknownKeys) {
  platform::headless::install();
  app::App app;
  auto token = app.cancels->begin();
  auto r = call(app, "cancel_scan", J(R"({"unexpected":[1,2,3]})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::pair<bool, std::string>{true, "null"}));
  EXPECT_TRUE(token->cancel_requested.load());
  // Any argument value at all: no argument is read.
  EXPECT_TRUE(call(app, "cancel_scan", J("null")));
}

TEST(Dispatcher, CommandsWithoutPageArgumentsIgnoreExtraKeys) {
  Started st;
  auto& app = st.app;
  // Only rows without lasting effects are run here.
  for (const char* name : {"explorer_roots", "list_volumes", "get_monitor_config", "get_prescan_status",
                           "has_full_disk_access"}) {
    auto r = call(app, name, J(R"({"extra":true})"));
    ASSERT_TRUE(r) << name << " is not handled";
    EXPECT_TRUE(r->first) << name << ": " << r->second;
    EXPECT_FALSE(base::parse_json(r->second).is_discarded()) << name;
  }
}

TEST(Dispatcher, CleanFilesTrashPathsMissingOrNullIsNoList) {
  Started st;
  auto& app = st.app;
  for (const char* args : {R"({"paths":[],"ignoreSystemWriteFailures":false,"keepPaths":[]})",
                           R"({"paths":[],"trashPaths":null,"ignoreSystemWriteFailures":false,"keepPaths":[]})",
                           R"({"paths":[],"trashPaths":[],"ignoreSystemWriteFailures":true,"keepPaths":[]})"}) {
    auto r = call(app, "clean_files", J(args));
    ASSERT_TRUE(r) << "clean_files is not handled";
    EXPECT_TRUE(r->first) << args << ": " << r->second;
  }
}

TEST(CommandArgs, DecodersNameCommandAndKey) {
  auto args = J(R"({"b":true,"t":"x","l":["a","b"],"n":null,"bad":[1]})");
  EXPECT_TRUE(*commands::arg_bool("c", args, "b"));
  EXPECT_EQ(*commands::arg_text("c", args, "t"), "x");
  EXPECT_EQ(*commands::arg_texts("c", args, "l"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(commands::arg_optional_texts("c", args, "n")->has_value());
  EXPECT_FALSE(commands::arg_optional_texts("c", args, "missing")->has_value());
  EXPECT_EQ(**commands::arg_optional_texts("c", args, "l"), (std::vector<std::string>{"a", "b"}));
  auto error_of = [](const auto& r) { return r.ok() ? std::string() : r.error(); };
  struct Bad {
    std::string error;
    const char* key;
  } bad[] = {
      {error_of(commands::arg_bool("cmd_x", args, "t")), "t"},
      {error_of(commands::arg_text("cmd_x", args, "missing")), "missing"},
      {error_of(commands::arg_texts("cmd_x", args, "bad")), "bad"},
      {error_of(commands::arg_optional_texts("cmd_x", args, "t")), "t"},
  };
  for (const auto& b : bad) {
    ASSERT_FALSE(b.error.empty()) << b.key;
    EXPECT_NE(b.error.find("`cmd_x`"), std::string::npos) << b.error;
    EXPECT_NE(b.error.find(std::string("`") + b.key + "`"), std::string::npos) << b.error;
  }
  // Not an object at all: every required key is missing.
  EXPECT_FALSE(commands::arg_bool("c", J("[]"), "b"));
}

}  // namespace

namespace {

TEST(Dispatcher, APendingCancelDoesNotReachALaterScanAndTwoScansBothRun) {
  Started st;
  auto scan_args = J(R"({"skipNodeModules":false,"scanSnapshots":false,"keepPaths":[]})");
  ASSERT_TRUE(call(st.app, "cancel_scan", base::Json::object()));
  auto first = std::make_shared<Answer>();
  auto second = std::make_shared<Answer>();
  for (auto a : {first, second}) {
    ASSERT_TRUE(commands::dispatch_command(st.app, "start_scan", scan_args, recorder(a)));
  }
  commands::wait_for_tasks();
  for (auto a : {first, second}) {
    EXPECT_EQ(a->count, 1);
    EXPECT_TRUE(a->ok) << a->text;
    auto results = base::parse_json(a->text);
    ASSERT_TRUE(results.is_object()) << a->text.substr(0, 200);
    EXPECT_EQ(results.size(), 25u);
  }
}

// The first scan waits inside its first step while the user cancels and a
// second scan is asked at once: the second must not undo the first's cancel,
// nor be reached by it.
TEST(Dispatcher, ACancelStaysWithTheRunItWasAskedFor) {
  Started st;
  auto scan_args = J(R"({"skipNodeModules":false,"scanSnapshots":false,"keepPaths":[]})");
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::thread::id> first_thread;
  bool release = false;
  st.rec->on_event = [&](const platform::headless::Event& e) {
    if (e.name != "scan-status") return;
    std::unique_lock<std::mutex> lock(mu);
    if (!first_thread) {
      first_thread = std::this_thread::get_id();
      cv.notify_all();
    }
    if (*first_thread == std::this_thread::get_id()) cv.wait(lock, [&] { return release; });
  };
  auto first = std::make_shared<Answer>();
  ASSERT_TRUE(commands::dispatch_command(st.app, "start_scan", scan_args, recorder(first)));
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return first_thread.has_value(); });
  }
  ASSERT_TRUE(call(st.app, "cancel_scan", base::Json::object()));
  // Asked after the cancel; it waits in line for the first scan to end.
  auto second = std::make_shared<Answer>();
  ASSERT_TRUE(commands::dispatch_command(st.app, "start_scan", scan_args, recorder(second)));
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  commands::wait_for_tasks();
  st.rec->on_event = nullptr;
  EXPECT_EQ(second->count, 1);
  EXPECT_TRUE(second->ok) << second->text.substr(0, 200);
  EXPECT_EQ(first->count, 1);
  EXPECT_FALSE(first->ok);
  EXPECT_EQ(first->text, "cancelled");
}

}  // namespace
